/*
 * Shows the touch count as text and moves one marker to each touch.
 */
#include "game/input/TouchesManager.h"

#include "engine/render/CanvasLayout.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void TouchesManager::Update() {
    const auto& touches = touch::Touches(world());
    if (Text* t = _text0.get()) t->SetText(std::to_string(touches.size()));
    // Resetting first keeps markers without a touch from staying at an old position.
    for (auto& r : _rects)
        if (RectTransform* rt = r.get()) rt->anchoredPosition = {};
    const float scale = CanvasLayout::ScaleFactor(*this, touch::WindowSize());
    // Stops at the shorter list; at scale 2, (400, 200) becomes (200, 100).
    for (size_t i = 0; i < touches.size() && i < _rects.size(); ++i)
        if (RectTransform* rt = _rects[i].get()) rt->anchoredPosition = touches[i].position / scale;
}

}  // namespace brisko
