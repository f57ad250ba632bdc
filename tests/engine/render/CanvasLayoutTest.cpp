/*
 * Checks how anchored UI rectangles become window pixels. A scale is derived from the reference
 * and window sizes, the root rectangle is the window divided by that scale, and each widget is
 * placed in its parent's rectangle and scaled back to pixels. The window size is passed in with
 * each call, so one rig can be measured against several windows.
 */
#include <gtest/gtest.h>

#include "engine/render/CanvasLayout.h"

using namespace brisko;

namespace {
// The world is declared before the canvas because members are initialised in that order and the
// canvas is created from the world. Widgets without an explicit parent hang from the canvas.
struct Rig {
    World world;
    GameObject* canvas = world.CreateGameObject("Canvas");
    Rig() { canvas->AddComponent<Canvas>(); }
    RectTransform* Add(const char* name, Vector2 amin, Vector2 amax, Vector2 pivot, Vector2 pos, Vector2 size,
                       Transform* parent = nullptr) {
        auto* go = world.CreateGameObject(name, parent ? parent : &canvas->transform());
        auto* rt = go->AddComponent<RectTransform>();
        rt->anchorMin = amin, rt->anchorMax = amax, rt->pivot = pivot, rt->anchoredPosition = pos, rt->sizeDelta = size;
        return rt;
    }
};

void ExpectRect(const UiRect& r, UiRect want, const char* what) {
    EXPECT_NEAR(r.x, want.x, 0.01f) << what;
    EXPECT_NEAR(r.y, want.y, 0.01f) << what;
    EXPECT_NEAR(r.width, want.width, 0.01f) << what;
    EXPECT_NEAR(r.height, want.height, 0.01f) << what;
}
}  // namespace

TEST(CanvasLayout, ScaleFollowsTheWindowBetweenItsWidthAndHeight) {
    const Vector2 ref{1920, 1080};
    EXPECT_FLOAT_EQ(CanvasLayout::Scale(ref, {1920, 1080}), 1.0f);
    EXPECT_NEAR(CanvasLayout::Scale(ref, {1280, 720}), 2.0f / 3.0f, 1e-6f);
    // The width ratio is 2 and the height ratio 1; their geometric mean is sqrt(2 * 1), about
    // 1.414.
    EXPECT_NEAR(CanvasLayout::Scale(ref, {3840, 1080}), std::sqrt(2.0f), 1e-5f);  // twice as wide
    // Degenerate sizes fall back to 1 instead of dividing by zero.
    EXPECT_EQ(CanvasLayout::Scale(ref, {0, 720}), 1.0f);
    EXPECT_EQ(CanvasLayout::Scale({0, 0}, {1280, 720}), 1.0f);
    // The canvas keeps the window's aspect: a 16:9 window shows exactly the reference canvas.
    ExpectRect(CanvasLayout::RootRect(ref, {1280, 720}), {0, 0, 1920, 1080}, "16:9");
    // The scale is sqrt(2560/1920 * 720/1080), about 0.943, so the canvas becomes roughly 2715 by
    // 764 units.
    UiRect wide = CanvasLayout::RootRect(ref, {2560, 720});
    EXPECT_NEAR(wide.width / wide.height, 2560.0f / 720.0f, 1e-4f);
}

TEST(CanvasLayout, AnchorsPlaceWidgetsInWindowPixels) {
    Rig rig;
    struct Case {
        const char* name;
        Vector2 amin, amax, pivot, pos, size;
        Vector2 window;
        UiRect want;  // window pixels, y up
    };
    // For the top right corner the anchor is (1920, 1080). Adding the offset puts the pivot at
    // (1880, 1050), and subtracting the full size for pivot (1, 1) gives (1580, 970). In the
    // stretched case a size delta of -20 leaves 10 units on each side, about 9.4 pixels at scale
    // 0.943.
    const Case cases[] = {
        // At the reference size one canvas unit is one pixel.
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}, {1920, 1080}, {860, 490, 200, 100}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-40, -30}, {300, 80}, {1920, 1080}, {1580, 970, 300, 80}},
        // At 1280x720 everything scales by 2/3 and stays in its corner.
        {"top right, small window", {1, 1}, {1, 1}, {1, 1}, {-40, -30}, {300, 80}, {1280, 720},
         {1280 - 40 * 2 / 3.0f - 200, 720 - 20 - 80 * 2 / 3.0f, 200, 80 * 2 / 3.0f}},
        {"bottom left", {0, 0}, {0, 0}, {0, 0}, {40, 40}, {320, 90}, {1280, 720}, {40 * 2 / 3.0f, 40 * 2 / 3.0f, 320 * 2 / 3.0f, 60}},
        // Stretched anchors span the window whatever its shape, minus the size delta.
        {"stretch, wide window", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {2560, 720},
         {10 * std::sqrt(2560.0f / 1920 * 720 / 1080), 10 * std::sqrt(2560.0f / 1920 * 720 / 1080),
          2560 - 20 * std::sqrt(2560.0f / 1920 * 720 / 1080), 720 - 20 * std::sqrt(2560.0f / 1920 * 720 / 1080)}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 60}, {1280, 720}, {0, 0, 1280, 40}},
    };
    for (auto& c : cases) {
        auto* rt = rig.Add(c.name, c.amin, c.amax, c.pivot, c.pos, c.size);
        ExpectRect(CanvasLayout::ScreenRect(*rt, c.window), c.want, c.name);
    }
}

TEST(CanvasLayout, NestedRectsAgreeWithTheCanvasRectAtTheReferenceSize) {
    Rig rig;
    auto* panel = rig.Add("Panel", {1, 1}, {1, 1}, {1, 1}, {-40, -30}, {300, 80});
    auto* icon = rig.Add("Icon", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {10, 0}, {64, 64}, &panel->transform());
    // Stretched over the 300 by 80 panel, the label is 210 by 80. Its centre lies 40 right of the
    // panel's, at x = 1770, so its left edge is at 1665.
    auto* label = rig.Add("Label", {0, 0}, {1, 1}, {0.5f, 0.5f}, {40, 0}, {-90, 0}, &panel->transform());
    for (auto* rt : {panel, icon, label}) {
        UiRect a = CanvasLayout::ScreenRect(*rt, {1920, 1080});
        ExpectRect(a, rt->CanvasRect(), rt->name().c_str());
        // Half the window: half of every coordinate.
        UiRect half = CanvasLayout::ScreenRect(*rt, {960, 540});
        ExpectRect(half, {a.x / 2, a.y / 2, a.width / 2, a.height / 2}, rt->name().c_str());
    }
    // The panel starts at (1580, 970). Its left middle is (1580, 1010); 10 to the right and half
    // of 64 down gives (1590, 978).
    ExpectRect(CanvasLayout::ScreenRect(*icon, {1920, 1080}), {1590, 978, 64, 64}, "icon");
}
