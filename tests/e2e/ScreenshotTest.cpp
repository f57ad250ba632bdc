// The game in a real window under Xvfb with Mesa's software renderer: a screenshot of the
// demo scene shows the scene and the character.
#include <cmath>

#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {
// The body colour the demo scene gives its player, read from the scene itself.
Color PlayerBodyColor() {
    json scene = json::parse(ReadText(std::filesystem::path(BRISKO_ASSETS_DIR) / "scenes" / "demo.json"));
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "Player")
            for (auto& ov : o["overrides"])
                if (ov.value("type", "") == "BlockCharacterLook") {
                    std::string hex = ov["bodyColor"];
                    auto byte = [&](int i) { return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0f; };
                    return {byte(0), byte(1), byte(2), 1};
                }
    ADD_FAILURE() << "the demo scene has no Player with a BlockCharacterLook body colour";
    return {};
}
}  // namespace

TEST(Screenshot, TheDemoSceneShowsTheCharacterInAWindow) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("shot");
    const auto shot = data.path / "out.png";
    RunResult r = RunInXvfb({"--scene", "demo", "--frames", "30", "--screenshot", shot.string()}, data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    RgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng(shot.string(), img, error)) << error << "\n" << r.output;
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);

    // Not blank: brightness varies across the picture.
    EXPECT_GT(BrightnessSpread(img), 20.0);

    // The character's body colour is on screen where the follow camera keeps the player, in
    // the middle of the picture: pixels of its hue, lit more or less. (The rest of the demo
    // shows a few hundred such pixels at most, the player some thousands.)
    Color body = PlayerBodyColor();
    const double bs = body.r + body.g + body.b;
    size_t matching = 0;
    for (int y = 180; y < 540; ++y)
        for (int x = img.width / 3; x < img.width * 2 / 3; ++x) {
            const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
            double s = p[0] + p[1] + p[2];
            if (s < 60) continue;
            double dr = p[0] / s - body.r / bs, dg = p[1] / s - body.g / bs, db = p[2] / s - body.b / bs;
            if (std::fabs(dr) < 0.012 && std::fabs(dg) < 0.012 && std::fabs(db) < 0.012) ++matching;
        }
    EXPECT_GT(matching, 1000u) << "pixels of the body colour in the middle of the picture";
}

TEST(Screenshot, AScreenshotThatCannotBeWrittenIsAClearError) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("shotbad");
    RunResult r = RunInXvfb({"--scene", "demo", "--frames", "2", "--screenshot", (data.path / "no/such/dir/out.png").string()},
                            data.path);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Cannot write the screenshot"), std::string::npos) << r.output;

    // A screenshot needs the window.
    RunResult headless = RunProgram(BriskoPath(), {"--headless", "--screenshot", "x.png"}, data.path);
    EXPECT_EQ(headless.exitCode, 2) << headless.output;
    EXPECT_NE(headless.output.find("--screenshot needs the window"), std::string::npos) << headless.output;
}

TEST(Screenshot, DraggingTheMouseTurnsTheCamera) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("look");
    const auto still = data.path / "still.png", turned = data.path / "turned.png", script = data.path / "look.json";
    {
        std::ofstream out(script);
        out << R"([{"t": 0.0, "mouseButton": "right", "down": true},
                   {"t": 0.05, "mouseDelta": [80, 0]}, {"t": 0.1, "mouseDelta": [80, 0]},
                   {"t": 0.15, "mouseDelta": [80, 0]}, {"t": 0.2, "mouseButton": "right", "down": false}])";
    }
    RunResult a = RunInXvfb({"--scene", "demo", "--frames", "30", "--screenshot", still.string()}, data.path);
    ASSERT_EQ(a.exitCode, 0) << a.output;
    RunResult b = RunInXvfb({"--scene", "demo", "--frames", "30", "--input-script", script.string(), "--screenshot",
                             turned.string()},
                            data.path);
    ASSERT_EQ(b.exitCode, 0) << b.output;
    RgbaImage x, y;
    std::string error;
    ASSERT_TRUE(ReadPng(still.string(), x, error)) << error;
    ASSERT_TRUE(ReadPng(turned.string(), y, error)) << error;
    ASSERT_EQ(x.pixels.size(), y.pixels.size());
    // The 3D view turned: much of the picture changed (the widgets stay where they were).
    size_t changed = 0;
    for (size_t i = 0; i < x.pixels.size(); i += 4)
        if (std::abs(int(x.pixels[i]) - y.pixels[i]) + std::abs(int(x.pixels[i + 1]) - y.pixels[i + 1]) +
                std::abs(int(x.pixels[i + 2]) - y.pixels[i + 2]) > 60)
            ++changed;
    EXPECT_GT(changed, x.pixels.size() / 4 / 5) << "pixels that changed";
}
