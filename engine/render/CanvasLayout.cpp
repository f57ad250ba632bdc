#include "engine/render/CanvasLayout.h"

#include <algorithm>

#include <cmath>
#include <vector>

namespace brisko {

float CanvasLayout::Scale(Vector2 reference, Vector2 window) {
    if (!(reference.x > 0) || !(reference.y > 0) || !(window.x > 0) || !(window.y > 0)) return 1.0f;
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

UiRect CanvasLayout::ScreenRect(const RectTransform& rt, Vector2 window) {
    std::vector<const RectTransform*> chain;
    Vector2 reference{1920, 1080};
    float reserved = 0;
    for (const Transform* t = &rt.transform(); t; t = t->parent()) {
        GameObject& go = t->gameObject();
        if (auto* canvas = go.GetComponent<Canvas>()) {
            reference = canvas->referenceResolution;
            if (!canvas->ignoreReservedBottom) reserved = std::clamp(Canvas::reservedBottom, 0.0f, 0.5f) * window.y;
            break;
        }
        if (auto* r = go.GetComponent<RectTransform>()) chain.push_back(r);
    }
    // A banner's strip at the bottom: the canvas lays out in the window above it.
    const Vector2 area{window.x, window.y - reserved};
    UiRect r = RootRect(reference, area);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = (*it)->RectIn(r);
    float s = Scale(reference, area);
    return {r.x * s, r.y * s + reserved, r.width * s, r.height * s};
}

}  // namespace brisko
