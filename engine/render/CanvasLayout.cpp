#include "engine/render/CanvasLayout.h"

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

UiRect CanvasLayout::ScreenRect(const RectTransform& rt, Vector2 window) {
    std::vector<const RectTransform*> chain;
    Vector2 reference{1920, 1080};
    for (const Transform* t = &rt.transform(); t; t = t->parent()) {
        GameObject& go = t->gameObject();
        if (auto* canvas = go.GetComponent<Canvas>()) {
            reference = canvas->referenceResolution;
            break;
        }
        if (auto* r = go.GetComponent<RectTransform>()) chain.push_back(r);
    }
    UiRect r = RootRect(reference, window);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = (*it)->RectIn(r);
    float s = Scale(reference, window);
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

}  // namespace brisko
