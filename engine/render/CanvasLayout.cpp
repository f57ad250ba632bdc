/*
 * Maps UI rectangles from canvas units to window pixels, y up. ScreenRect finds the widget's
 * canvas, lays out the rectangles from canvas down to widget, then scales the result. A screen
 * canvas fills the window above any reserved strip, while a world-space canvas is placed by
 * WorldPlacement through the main camera.
 */
#include "engine/render/CanvasLayout.h"

#include <algorithm>

#include <cmath>
#include <vector>

#include "engine/render/Camera.h"

namespace brisko {

float CanvasLayout::Scale(Vector2 reference, Vector2 window) {
    if (!(reference.x > 0) || !(reference.y > 0) || !(window.x > 0) || !(window.y > 0)) return 1.0f;
    // For a 1920x1080 reference in a 960x1080 window this is sqrt(0.5 * 1), about 0.707, and
    // RootRect then gives roughly 1358 x 1527 units: narrower and taller, with the same area as
    // the reference.
    return std::sqrt((window.x / reference.x) * (window.y / reference.y));
}

UiRect CanvasLayout::RootRect(Vector2 reference, Vector2 window) {
    float s = Scale(reference, window);
    if (!(window.x > 0) || !(window.y > 0)) return {0, 0, reference.x, reference.y};
    return {0, 0, window.x / s, window.y / s};
}

const Canvas* CanvasLayout::CanvasOf(const Component& c) {
    for (const Transform* t = &c.transform(); t; t = t->parent())
        if (auto* canvas = t->gameObject().GetComponent<Canvas>()) return canvas;
    return nullptr;
}

float CanvasLayout::ScaleFactor(const Component& c, Vector2 window) {
    const Canvas* canvas = CanvasOf(c);
    return Scale(canvas ? canvas->referenceResolution : Vector2{1920, 1080}, window);
}

Vector2 CanvasLayout::ScreenPointToLocal(const RectTransform& rt, Vector2 screen, Vector2 window) {
    const UiRect r = ScreenRect(rt, window);
    const Vector2 pivot{r.x + r.width * rt.pivot.x, r.y + r.height * rt.pivot.y};
    const float s = ScaleFactor(rt, window);
    return (screen - pivot) / s;
}

bool CanvasLayout::WorldPlacement(const Canvas& canvas, Vector2 window, Vector2& centre, float& scale) {
    Camera* cam = Camera::Main(canvas.gameObject().world());
    if (!cam || !(window.y > 0)) return false;
    const Transform& eye = cam->transform();
    // The canvas position in the camera's own axes, where z is the distance ahead.
    const Vector3 local = Quaternion::Inverse(eye.rotation()) * (canvas.transform().position() - eye.position());
    if (!(local.z > cam->nearClipPlane)) return false;
    const float tanHalf = std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.0f);
    if (!(tanHalf > 0)) return false;
    // Half the window height covers local.z * tanHalf units at that depth. With a 60 degree view,
    // 720 pixels and z = 10, that is 360 / 5.77, about 62 pixels per unit.
    const float pixelsPerMetre = (window.y * 0.5f) / (local.z * tanHalf);
    centre = {window.x * 0.5f + local.x * pixelsPerMetre, window.y * 0.5f + local.y * pixelsPerMetre};
    scale = canvas.worldUnitsPerPixel * pixelsPerMetre;
    return std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(scale) && scale > 0;
}

UiRect CanvasLayout::ScreenRect(const RectTransform& rt, Vector2 window) {
    std::vector<const RectTransform*> chain;
    Vector2 reference{1920, 1080};
    float reserved = 0;
    const Canvas* found = nullptr;
    for (const Transform* t = &rt.transform(); t; t = t->parent()) {
        GameObject& go = t->gameObject();
        if (auto* canvas = go.GetComponent<Canvas>()) {
            reference = canvas->referenceResolution;
            // At most half the window can be reserved: 0.1 of a 1080-pixel height takes 108
            // pixels.
            if (!canvas->ignoreReservedBottom) reserved = std::clamp(Canvas::reservedBottom, 0.0f, 0.5f) * window.y;
            found = canvas;
            break;
        }
        // Collected from the widget upwards; objects without a RectTransform are skipped, and the
        // canvas's own is left out because the loop stops there first.
        if (auto* r = go.GetComponent<RectTransform>()) chain.push_back(r);
    }
    if (found && found->worldSpace) {
        Vector2 centre;
        float s = 0;
        // Out of view: an empty rectangle far off the window.
        if (!WorldPlacement(*found, window, centre, s)) return {-1e6f, -1e6f, 0, 0};
        UiRect r{0, 0, reference.x, reference.y};
        // Reversed, since each rectangle is computed inside its parent's.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = (*it)->RectIn(r);
        // Offsets are taken from the middle of the reference area, which lands on centre.
        return {centre.x + (r.x - reference.x * 0.5f) * s, centre.y + (r.y - reference.y * 0.5f) * s, r.width * s,
                r.height * s};
    }
    // A banner's strip at the bottom: the canvas lays out in the window above it.
    const Vector2 area{window.x, window.y - reserved};
    UiRect r = RootRect(reference, area);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = (*it)->RectIn(r);
    float s = Scale(reference, area);
    return {r.x * s, r.y * s + reserved, r.width * s, r.height * s};
}

}  // namespace brisko
