// Where widgets go on screen: the reference canvas (1920x1080 by default) scaled to the
// window, and each RectTransform's rectangle in window pixels.
#pragma once

#include "engine/ui/Widgets.h"

namespace brisko {

struct CanvasLayout {
    /// Canvas units to pixels: the geometric mean of the width and height ratios (match
    /// half-way between width and height), so a wider window shows more canvas sideways.
    static float Scale(Vector2 reference, Vector2 window);
    /// The canvas rectangle in canvas units for a window: the window divided by the scale,
    /// so anchors stretch with the window's aspect.
    static UiRect RootRect(Vector2 reference, Vector2 window);
    /// The widget's rectangle in window pixels, y up from the lower-left corner.
    static UiRect ScreenRect(const RectTransform& rt, Vector2 window);
    /// Canvas of a widget (nearest above or on it), or null.
    static const Canvas* CanvasOf(const Component& c);
    /// A world-space canvas seen by the main camera: the pixel position of its centre (y
    /// up) and canvas units to pixels. False when there is no camera or it is behind it.
    static bool WorldPlacement(const Canvas& canvas, Vector2 window, Vector2& centre, float& scale);
};

}  // namespace brisko
