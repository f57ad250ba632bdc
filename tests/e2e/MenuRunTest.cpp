// The menu in a real window under Xvfb: a scripted click on "play offline" starts the
// offline course, and the menu's labels are drawn in Russian and in English.
#include <set>

#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {

/// A rectangle in window pixels, y up.
struct PixelRect {
    float x0, y0, x1, y1;
};

/// Where a button of the menu's canvas lands in a 1280x720 window, read from the scene
/// itself (fixed anchors; the reference canvas is 1920x1080, so the scale is 2/3).
PixelRect MenuWidget(const std::string& name) {
    json scene = json::parse(ReadText(std::filesystem::path(BRISKO_ASSETS_DIR) / "scenes" / "BriskoMenu.json"));
    for (auto& o : scene["objects"]) {
        if (o.value("name", "") != "Canvas") continue;
        for (auto& c : o["children"]) {
            if (c.value("name", "") != name) continue;
            for (auto& comp : c["components"]) {
                if (comp.value("type", "") != "RectTransform") continue;
                const float ax = comp["anchorMin"][0], ay = comp["anchorMin"][1];
                const float px = comp["pivot"][0], py = comp["pivot"][1];
                const float x = comp["anchoredPosition"][0], y = comp["anchoredPosition"][1];
                const float w = comp["sizeDelta"][0], h = comp["sizeDelta"][1];
                const float left = ax * 1920 + x - px * w, bottom = ay * 1080 + y - py * h;
                const float s = 1280.0f / 1920.0f;
                return {left * s, bottom * s, (left + w) * s, (bottom + h) * s};
            }
        }
    }
    ADD_FAILURE() << "the menu has no Canvas/" << name;
    return {};
}

/// Columns of light pixels inside the rectangle, split where a column has none: one
/// piece per glyph (or per touching pair). Each piece is its width and its ink.
std::vector<std::pair<int, int>> GlyphPieces(const RgbaImage& img, PixelRect r) {
    std::vector<std::pair<int, int>> pieces;
    int width = 0, ink = 0;
    for (int x = int(r.x0) + 2; x < int(r.x1) - 2; ++x) {
        int column = 0;
        for (int y = int(r.y0) + 2; y < int(r.y1) - 2; ++y) {
            const int row = img.height - 1 - y;  // image rows start at the top
            const uint8_t* p = &img.pixels[(size_t(row) * img.width + x) * 4];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++column;
        }
        if (column > 0) {
            ++width;
            ink += column;
        } else if (width > 0) {
            pieces.emplace_back(width, ink);
            width = ink = 0;
        }
    }
    if (width > 0) pieces.emplace_back(width, ink);
    return pieces;
}

}  // namespace

TEST(MenuRun, ClickingPlayOfflineStartsTheOfflineCourse) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("menu");
    const PixelRect button = MenuWidget("PlayOffline");
    const auto script = data.path / "click.json";
    const auto state = data.path / "state.json";
    WriteText(script, json::array({{{"t", 0.6}, {"click", {(button.x0 + button.x1) / 2, (button.y0 + button.y1) / 2}}}})
                      .dump());
    // No --scene: a plain start opens the menu.
    RunResult r = RunInXvfb({"--frames", "75", "--input-script", script.string(), "--dump-state", state.string()}, data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Scene BriskoMenu (build index 0) loaded"), std::string::npos) << r.output;
    json s = json::parse(ReadText(state), nullptr, false);
    ASSERT_TRUE(s.is_object()) << ReadText(state);
    EXPECT_EQ(s["scene"]["index"], 2) << r.output;
    EXPECT_EQ(s["scene"]["name"], "BriskoLevelObstacleCourse");
}

TEST(MenuRun, TheLanguageToggleAndTheVolumesAreStoredForTheNextStart) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("menuprefs");
    const PixelRect lang = MenuWidget("Language");
    // The music slider sits in the settings panel: its row is read from the scene too.
    json scene = json::parse(ReadText(std::filesystem::path(BRISKO_ASSETS_DIR) / "scenes" / "BriskoMenu.json"));
    const PixelRect panel = MenuWidget("Settings");
    json slider;
    for (auto& o : scene["objects"])
        if (o.value("name", "") == "Canvas")
            for (auto& c : o["children"])
                if (c.value("name", "") == "Settings")
                    for (auto& row : c["children"])
                        if (row.value("name", "") == "MusicSlider") slider = row["components"][0];
    ASSERT_TRUE(slider.is_object());
    // Rows hang from the panel's top-left corner, their pivot at their left middle.
    const float s = 1280.0f / 1920.0f;
    const float left = panel.x0 + float(slider["anchoredPosition"][0]) * s;
    const float width = float(slider["sizeDelta"][0]) * s;
    const float y = panel.y1 + float(slider["anchoredPosition"][1]) * s;
    const float x = left + 0.25f * width;
    const auto script = data.path / "settings.json";
    WriteText(script, json::array({{{"t", 0.2}, {"click", {(lang.x0 + lang.x1) / 2, (lang.y0 + lang.y1) / 2}}},
                               {{"t", 0.4}, {"click", {x, y}}},
                               {{"t", 0.5}, {"mouseButton", "left"}, {"down", true}},
                               {{"t", 0.6}, {"mouseButton", "left"}, {"down", false}}})
                      .dump());
    RunResult r = RunInXvfb({"--frames", "50", "--input-script", script.string()}, data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json prefs = json::parse(ReadText(data.path / "prefs.json"), nullptr, false);
    ASSERT_TRUE(prefs.is_object()) << r.output;
    EXPECT_EQ(prefs.value("local", ""), "en");
    ASSERT_TRUE(prefs.contains("music")) << prefs.dump();
    EXPECT_NEAR(prefs["music"].get<double>(), 0.25, 0.02);
    EXPECT_FALSE(prefs.contains("audio")) << "the sound volume was not touched";
}

TEST(MenuRun, TheMenuShowsItsLabelsInRussianAndInEnglish) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("menushot");
    RgbaImage shots[2];
    const char* languages[2] = {"ru", "en"};
    for (int i = 0; i < 2; ++i) {
        const auto folder = data.path / languages[i];
        std::filesystem::create_directories(folder);
        // The language comes from the save record.
        WriteText(folder / "prefs.json", json{{"save", json{{"language", languages[i]}}.dump()}}.dump());
        const auto shot = folder / "menu.png";
        RunResult r = RunInXvfb({"--frames", "10", "--screenshot", shot.string()}, folder);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::string error;
        ASSERT_TRUE(ReadPng(shot.string(), shots[i], error)) << error;
        ASSERT_EQ(shots[i].width, 1280);
        EXPECT_GT(BrightnessSpread(shots[i]), 20.0);
    }
    // The label of "play offline" in each language: real glyphs of varied shapes. Missing
    // glyphs would draw one fallback shape over and over.
    const PixelRect label = MenuWidget("PlayOffline");
    std::vector<std::pair<int, int>> pieces[2];
    for (int i = 0; i < 2; ++i) {
        pieces[i] = GlyphPieces(shots[i], label);
        std::set<std::pair<int, int>> kinds;
        for (auto [w, ink] : pieces[i]) kinds.insert({w, ink / 8});
        EXPECT_GE(pieces[i].size(), 8u) << languages[i] << ": text drawn on the button";
        EXPECT_GE(kinds.size(), 6u) << languages[i] << ": glyphs of different shapes";
    }
    // "Играть без сети" and "Play offline" are different texts.
    EXPECT_NE(pieces[0], pieces[1]);
}
