// Touch play of the whole program: fingers from an input script steer the character on
// the course with the on-screen controls, and the window shows those controls.
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {

// Window pixels of the default 1280x720 window: the stick's box is the lower left, the
// jump button sits near the lower-right corner, the rest of the screen turns the camera.
std::string FingerScript() {
    json events = json::array();
    events.push_back({{"t", 0.5}, {"finger", 0}, {"down", {200, 150}}});
    events.push_back({{"t", 0.55}, {"finger", 0}, {"move", {200, 230}}});  // full forward
    events.push_back({{"t", 0.6}, {"finger", 1}, {"down", {900, 450}}});
    for (int i = 1; i <= 30; ++i)
        events.push_back({{"t", 0.6 + i / 60.0}, {"finger", 1}, {"move", {900 + 12 * i, 450}}});
    events.push_back({{"t", 1.2}, {"finger", 1}, {"up", true}});
    events.push_back({{"t", 1.6}, {"finger", 0}, {"up", true}});
    events.push_back({{"t", 1.8}, {"finger", 2}, {"down", {1130, 157}}});
    events.push_back({{"t", 1.9}, {"finger", 2}, {"up", true}});
    return events.dump();
}

}  // namespace

TEST(TouchRun, TheStickWalksTheLookPadTurnsAndTheButtonJumps) {
    TempFolder data("touchrun");
    const auto script = data.path / "fingers.json";
    const auto before = data.path / "before.json";
    const auto after = data.path / "after.json";
    WriteText(script, FingerScript());
    auto run = [&](int frames, const std::filesystem::path& state) {
        return RunProgram(BriskoPath(),
                          {"--headless", "--touch", "--scene", "2", "--frames", std::to_string(frames), "--input-script",
                           script.string(), "--dump-state", state.string()},
                          data.path);
    };
    RunResult r0 = run(25, before);
    ASSERT_EQ(r0.exitCode, 0) << r0.output;
    RunResult r1 = run(122, after);
    ASSERT_EQ(r1.exitCode, 0) << r1.output;
    const json s0 = json::parse(ReadText(before));
    const json s1 = json::parse(ReadText(after));
    ASSERT_TRUE(s1.contains("scheme") && s1["scheme"]["touch"].get<bool>()) << s1.dump();
    const json& p0 = s0["player"];
    const json& p1 = s1["player"];

    const double dx = p1["position"][0].get<double>() - p0["position"][0].get<double>();
    const double dz = p1["position"][2].get<double>() - p0["position"][2].get<double>();
    EXPECT_GT(std::hypot(dx, dz), 3.0) << "the stick walked the character: " << p0.dump() << " -> " << p1.dump();
    const double turn = std::fabs(std::remainder(p1["cameraYaw"].get<double>() - p0["cameraYaw"].get<double>(), 360.0));
    EXPECT_GT(turn, 15.0) << "the look pad turned the camera";
    EXPECT_TRUE(p1["isJump"].get<bool>()) << "the button jumped: " << p1.dump();
    EXPECT_GT(p1["position"][1].get<double>(), p0["position"][1].get<double>() + 0.3);
}

TEST(TouchShot, TheCourseShowsItsTouchControls) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("touchshot");
    const auto script = data.path / "hold.json";
    WriteText(script, R"([{"t": 0.2, "finger": 0, "down": [200, 150]}, {"t": 0.3, "finger": 0, "move": [230, 200]}])");
    auto shoot = [&](const std::string& name, bool touch) {
        std::vector<std::string> args{"--scene", "2", "--frames", "40", "--input-script", script.string(), "--screenshot",
                                      (data.path / name).string()};
        if (touch) args.push_back("--touch");
        RunResult r = RunInXvfb(args, data.path);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        RgbaImage img;
        std::string error;
        EXPECT_TRUE(ReadPng((data.path / name).string(), img, error)) << error;
        return img;
    };
    RgbaImage touch = shoot("touch.png", true);
    RgbaImage desktop = shoot("desktop.png", false);
    ASSERT_EQ(touch.width, 1280);
    const Color white{1, 1, 1, 1};
    // The white stick, pad and buttons are drawn over the course only in touch play.
    EXPECT_GT(CountHue(touch, white), CountHue(desktop, white) + 20000u);
    EXPECT_GT(BrightnessSpread(touch), 20.0);
}
