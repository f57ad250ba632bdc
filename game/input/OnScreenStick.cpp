/*
 * Turns pointer events into a two-axis control value. A press records its place in screen pixels
 * and in the parent's space, drags move the knob from the rest position saved in Start and send
 * its offset, and a lifted pointer or a touch too far away sends zero and returns the knob.
 */
#include "game/input/OnScreenStick.h"

#include <stdexcept>

#include "engine/render/CanvasLayout.h"
#include "engine/render/PointerEvents.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void OnScreenStick::Fields(FieldVisitor& v) {
    v("_breackDistance", _breackDistance);
    v("_movementRange", _movementRange);
    v("_controlPath", _controlPath);
}

void OnScreenStick::Awake() { PointerEvents::Ensure(world()); }

void OnScreenStick::Start() {
    if (RectTransform* knob = Knob()) _startPos = knob->anchoredPosition;
}

RectTransform* OnScreenStick::Parent() const {
    Transform* p = transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

void OnScreenStick::Rest() {
    SendValueToControl(Vector2{});
    if (RectTransform* knob = Knob()) knob->anchoredPosition = _startPos;
}

void OnScreenStick::Update() {
    const auto& touches = touch::Touches(world());
    // With no touches Rest runs on every update and sends zero each time.
    bool release = touches.empty();
    for (const Touch& t : touches)
        if ((t.position - _downPosition).magnitude() > _breackDistance) release = true;
    if (release) Rest();
}

void OnScreenStick::OnPointerDown(const PointerEventData* eventData) {
    if (!eventData) return;
    _downPosition = eventData->position;
    if (RectTransform* parent = Parent())
        _pointerDownPos = CanvasLayout::ScreenPointToLocal(*parent, eventData->position, touch::WindowSize());
}

void OnScreenStick::OnDrag(const PointerEventData* eventData) {
    if (!eventData) throw std::invalid_argument("eventData");
    RectTransform* knob = Knob();
    RectTransform* parent = Parent();
    // The negated comparison turns away NaN as well as zero and negatives, since the range is a
    // divisor below.
    if (!knob || !parent || !(_movementRange > 0)) return;
    Vector2 local = CanvasLayout::ScreenPointToLocal(*parent, eventData->position, touch::WindowSize());
    // With a range of 50, an offset of (60, 80) is shortened to (30, 40) and sent as (0.6, 0.8).
    Vector2 d = Vector2::ClampMagnitude(local - _pointerDownPos, _movementRange);
    knob->anchoredPosition = _startPos + d;
    Log::Info("({0}, {1})", d.x, d.y);
    SendValueToControl(d / _movementRange);
}

void OnScreenStick::OnPointerUp(const PointerEventData*) {
    if (RectTransform* knob = Knob()) knob->anchoredPosition = _startPos;
    SendValueToControl(Vector2{});
    _downPosition = {};
}

}  // namespace brisko
