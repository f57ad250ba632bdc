// The shop as a new player meets it: coins earned on the course buy a hair style in the
// menu's shop, and the course's character wears it; and the map picture of the course.
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {

json StoredRecord(const std::filesystem::path& data) {
    json prefs = json::parse(ReadText(data / "prefs.json"));
    return json::parse(prefs.at("save").get<std::string>());
}

}  // namespace

TEST(ShopRun, CoinsFromTheCourseBuyAHairStyleTheCourseCharacterWears) {
    TempFolder data("shop");
    const auto state = data.path / "state.json";
    // An earlier run: the autopilot earns the coins.
    RunResult earn = RunProgram(BriskoPath(), {"--headless", "--scene", "2", "--autopilot", "--frames", "9000",
                                               "--dump-state", state.string()}, data.path);
    ASSERT_EQ(earn.exitCode, 0) << earn.output;
    const int earned = json::parse(ReadText(state)).at("coins");
    ASSERT_GE(earned, 100) << earn.output;

    // A hair style the first-start look does not own.
    json skin = json::parse(StoredRecord(data.path).at("USER_SKIN_KEY").get<std::string>());
    int style = -1;
    for (int k = 0; k < 8 && style < 0; ++k)
        if (!skin["hairs"][k].get<bool>()) style = k;
    ASSERT_GE(style, 0);

    // The menu in a 1280x720 window's pixels (y up): the skins button, the hair style's
    // button, the window's buy button (its equip button after the purchase), close, play.
    const float hairX = 30 + 36.0f * style;
    WriteText(data.path / "buy.json", json::array({{{"t", 0.5}, {"click", {1187, 28}}},
                                                   {{"t", 1.0}, {"click", {hairX, 288}}},
                                                   {{"t", 1.5}, {"click", {528, 297}}},
                                                   {{"t", 2.0}, {"click", {528, 297}}},
                                                   {{"t", 2.5}, {"click", {1187, 28}}},
                                                   {{"t", 3.0}, {"click", {266, 428}}}})
                                          .dump());
    RunResult buy = RunProgram(BriskoPath(), {"--headless", "--input-script", (data.path / "buy.json").string(),
                                              "--frames", "300", "--dump-state", state.string()}, data.path);
    ASSERT_EQ(buy.exitCode, 0) << buy.output;
    json s = json::parse(ReadText(state));
    EXPECT_EQ(s["scene"]["index"], 2) << "play offline started the course";
    EXPECT_EQ(s["coins"], earned - 100) << "a hair style costs 100";
    EXPECT_EQ(s["appearance"]["hair"], style);
    EXPECT_EQ(s["player"]["hairShown"], json::array({"Style" + std::to_string(style)}));

    // And after a restart straight into the course.
    RunResult again = RunProgram(BriskoPath(), {"--headless", "--scene", "2", "--frames", "30", "--dump-state",
                                                state.string()}, data.path);
    ASSERT_EQ(again.exitCode, 0) << again.output;
    s = json::parse(ReadText(state));
    EXPECT_EQ(s["player"]["hairShown"], json::array({"Style" + std::to_string(style)}));
    EXPECT_TRUE(json::parse(StoredRecord(data.path).at("USER_SKIN_KEY").get<std::string>())["hairs"][style].get<bool>());
}

TEST(ShopRun, MapPictureOfTheCourseShowsItsLand) {
    TempFolder data("map");
    RunResult r = RunProgram(BriskoPath(), {"--map-picture", "--scene", "2"}, data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    RgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng((data.path / "map.png").string(), img, error)) << error;
    ASSERT_EQ(img.width, 1000);
    ASSERT_EQ(img.height, 1000);
    size_t white = 0;
    for (size_t k = 0; k < img.pixels.size(); k += 4) white += img.pixels[k] == 255;
    EXPECT_GT(white, 1000u) << "the course's platforms are land";
    EXPECT_LT(white, 100000u) << "the sea is not";
    // The start platform spans the origin: cell (500, 500), rows counted from the bottom.
    EXPECT_EQ(img.pixels[(size_t(999 - 500) * 1000 + 500) * 4], 255);
    json grid = json::parse(ReadText(data.path / "map.json"));
    EXPECT_EQ(grid.size(), 1000u);
    EXPECT_EQ(grid[500][500], 1);
}
