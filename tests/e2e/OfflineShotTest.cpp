// The offline screens a player meets, in a real window under Xvfb: the shop opened from the
// menu, the coin offer, the countdown before an advertisement, the advertisement itself
// and the banner, each checked in the screenshot and the dumped state.
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {

/// Pixels within 8 of the colour in every channel, inside rows [y0, y1) counted from the top.
size_t CountColour(const RgbaImage& img, int r, int g, int b, int y0 = 0, int y1 = -1) {
    if (y1 < 0) y1 = img.height;
    size_t n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
            if (std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8) ++n;
        }
    return n;
}

/// A copy of the assets whose course announces its advertisement every six seconds.
std::filesystem::path QuickAdsAssets(const std::filesystem::path& dir) {
    const auto assets = dir / "assets";
    std::filesystem::copy(BRISKO_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
    const auto course = assets / "scenes" / "BriskoLevelObstacleCourse.json";
    json scene = json::parse(ReadText(course));
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "Ads")
            for (auto& ov : o["overrides"])
                if (ov.value("type", "") == "AdsManager") ov["_timeFullScreen"] = 6;
    WriteText(course, scene.dump());
    return assets;
}

struct Shot {
    RgbaImage image;
    json state;
};

Shot Take(const TempFolder& data, const std::string& name, std::vector<std::string> args, const json& script = {}) {
    const auto png = data.path / (name + ".png");
    const auto state = data.path / (name + ".json");
    if (!script.is_null()) {
        WriteText(data.path / (name + "-input.json"), script.dump());
        args.insert(args.end(), {"--input-script", (data.path / (name + "-input.json")).string()});
    }
    args.insert(args.end(), {"--screenshot", png.string(), "--dump-state", state.string()});
    RunResult r = RunInXvfb(args, data.path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Shot s;
    std::string error;
    EXPECT_TRUE(ReadPng(png.string(), s.image, error)) << error << "\n" << r.output;
    s.state = json::parse(ReadText(state), nullptr, false);
    return s;
}

}  // namespace

TEST(OfflineShot, TheShopOpensFromTheMenu) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("shopshot");
    Shot s = Take(data, "shop", {"--frames", "60"}, json::array({{{"t", 0.5}, {"click", {1187, 28}}}}));
    ASSERT_EQ(s.image.width, 1280);
    EXPECT_TRUE(s.state["appearance"]["shopOpen"].get<bool>());
    // The windows' panels and two of the palette's colours in their rows of buttons.
    EXPECT_GT(CountColour(s.image, 0x1E, 0x2A, 0x3A), 20000u);
    EXPECT_GT(CountColour(s.image, 0x3D, 0x7D, 0xF2, 0, 400), 2000u);
    EXPECT_GT(CountColour(s.image, 0xE0, 0x5A, 0xB8, 0, 400), 2000u);
}

TEST(OfflineShot, TheCoinOfferOpensOverTheSettings) {
    TempFolder data("offershot");
    Shot s = Take(data, "offer", {"--scene", "2", "--frames", "90"},
                  json::array({{{"t", 0.5}, {"key", "escape"}, {"down", true}},
                               {{"t", 0.55}, {"key", "escape"}, {"down", false}},
                               {{"t", 1.0}, {"click", {1017, 86}}}}));
    EXPECT_EQ(s.state["overlay"], json::array({"settings", "adsOffer"}));
    EXPECT_GT(CountColour(s.image, 0x52, 0xB4, 0x45, 250, 380), 8000u) << "its green button";
}

// The countdown after the course's period, then the advertisement on screen with its
// countdown and close button, and all along the banner at the bottom.
TEST(OfflineShot, TheCountdownTheAdvertisementAndTheBanner) {
    TempFolder data("adshot");
    const auto assets = QuickAdsAssets(data.path);
    ::setenv("BRISKO_ASSETS", assets.c_str(), 1);
    Shot countdown = Take(data, "countdown", {"--scene", "2", "--frames", "390"});
    Shot playing = Take(data, "playing", {"--scene", "2", "--frames", "630"});
    ::unsetenv("BRISKO_ASSETS");

    EXPECT_EQ(countdown.state["overlay"], json::array({"adsScreen"}));
    EXPECT_GT(CountColour(countdown.image, 0xFF, 0xE0, 0x70, 300, 420), 1500u) << "\"Ads in 3\"";
    // The banner: a light strip over the bottom 8% of the window.
    const int strip = 720 - 720 * 8 / 100;
    EXPECT_GT(CountColour(countdown.image, 0xF2, 0xF2, 0xF2, strip + 2, 720), 1280u * 50);

    EXPECT_EQ(playing.state["overlay"], json::array({"adPlaying"}));
    // The stand-in's dark panel covers the window, with its title, countdown and close button.
    EXPECT_GT(CountColour(playing.image, 0x10, 0x18, 0x28), 1280u * 720 / 2);
    EXPECT_GT(CountColour(playing.image, 0xFF, 0xE0, 0x70, 360, 460), 100u) << "the seconds left";
    EXPECT_GT(CountColour(playing.image, 0xFF, 0xFF, 0xFF, 150, 300), 2000u) << "\"Ads\"";
}

// A data folder whose preferences cannot be read: the game leaves them alone, says in the
// window that progress is not being saved, and ends as a failure.
TEST(OfflineShot, ProgressThatCannotBeSavedIsShownInTheWindow) {
    TempFolder data("nosave");
    std::filesystem::create_directories(data.path / "prefs.json" / "kept");
    const auto png = data.path / "nosave.png";
    RunResult r = RunInXvfb({"--frames", "30", "--screenshot", png.string()}, data.path);
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("the game runs without saving"), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::is_directory(data.path / "prefs.json" / "kept"));
    RgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng(png.string(), img, error)) << error;
    EXPECT_GT(CountColour(img, 140, 13, 13, 0, 40), 1280u * 20) << "the red line at the top";
}
