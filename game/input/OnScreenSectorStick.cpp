/*
 * Works as an eight-direction stick: a press records where the finger went down, a drag moves the
 * knob and sends a direction, and release returns the knob and sends zero. Update also returns the
 * knob and sends zero when no touch is left or _minDistance exceeds _breackDistance. Start must
 * store the knob's rest position first, since dragging and returning both build on it.
 */
#include "game/input/OnScreenSectorStick.h"

#include <cmath>

#include "engine/render/CanvasLayout.h"
#include "engine/render/PointerEvents.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void OnScreenSectorStick::Fields(FieldVisitor& v) {
    v("m_MovementRange", m_MovementRange);
    v("m_ControlPath", m_ControlPath);
    v("_breackDistance", _breackDistance);
}

void OnScreenSectorStick::Awake() { PointerEvents::Ensure(world()); }

void OnScreenSectorStick::Start() {
    if (RectTransform* knob = Knob()) m_StartPos = knob->anchoredPosition;
}

RectTransform* OnScreenSectorStick::Parent() const {
    Transform* p = transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

void OnScreenSectorStick::ReturnKnob() {
    if (RectTransform* knob = Knob()) knob->anchoredPosition = m_StartPos;
}

void OnScreenSectorStick::Update() {
    _minDistance = touch::MinDistance(world(), _downPosition, 2 * _breackDistance);
    if (touch::Touches(world()).empty() || _minDistance > _breackDistance) {
        SendValueToControl(Vector2{});
        ReturnKnob();
    }
}

void OnScreenSectorStick::OnPointerDown(const PointerEventData* eventData) {
    if (!eventData) return;
    // Kept in screen pixels for the distance check in Update, while m_PointerDownPos is in the
    // parent's local space for OnDrag.
    _downPosition = eventData->position;
    if (RectTransform* parent = Parent())
        m_PointerDownPos = CanvasLayout::ScreenPointToLocal(*parent, eventData->position, touch::WindowSize());
}

// Sectors are 45 degrees wide, clockwise from up: 30 gives (1, 1) and -90 gives (-1, 0). Exact
// edges such as 22.5 match no range and return previous, which keeps the last direction.
Vector2 OnScreenSectorStick::SectorOf(float a, Vector2 previous) {
    // Straight down has no sign to speak of: both ends of the range are down.
    if (std::fabs(a) >= 180.0f) return {0, -1};
    if (a > 0 && a < 22.5f) return {0, 1};
    if (a > 22.5f && a < 67.5f) return {1, 1};
    if (a > 67.5f && a < 112.5f) return {1, 0};
    if (a > 112.5f && a < 157.5f) return {1, -1};
    if (a > 157.5f) return {0, -1};
    if (a < -157.5f) return {0, -1};
    if (a > -157.5f && a < -112.5f) return {-1, -1};
    if (a > -112.5f && a < -67.5f) return {-1, 0};
    if (a > -67.5f && a < -22.5f) return {-1, 1};
    if (a > -22.5f && a <= 0) return {0, 1};
    return previous;
}

void OnScreenSectorStick::OnDrag(const PointerEventData* eventData) {
    if (!eventData) return;
    RectTransform* knob = Knob();
    RectTransform* parent = Parent();
    if (!knob || !parent) return;
    Vector2 local = CanvasLayout::ScreenPointToLocal(*parent, eventData->position, touch::WindowSize());
    // With a range of 50, a drag of (60, 80) is 100 long and is cut to (30, 40).
    Vector2 d = Vector2::ClampMagnitude(local - m_PointerDownPos, m_MovementRange);
    knob->anchoredPosition = m_StartPos + d;

    const Vector2 k = knob->anchoredPosition;
    const Vector2 n = k.normalized();
    float angle = 0;
    if (n.sqrMagnitude() > 0) {
        // Rounding can push the dot product just past 1, where acos gives NaN.
        const float cosine = std::clamp(Vector2::Dot(Vector2{0, 1}, n), -1.0f, 1.0f);
        angle = std::acos(cosine) * 180.0f / float(M_PI);
    }
    // acos gives 0 to 180 with no side, so x supplies the sign: a knob at (-10, 10) yields -45.
    _dot = k.x > 0 ? angle : -angle;
    _pos = SectorOf(_dot, _pos);
    SendValueToControl(_pos);
}

void OnScreenSectorStick::OnPointerUp(const PointerEventData*) {
    ReturnKnob();
    _downPosition = {};
    // A new drag starts from no direction, so an edge angle does not bring back the old one.
    _pos = {};
    SendValueToControl(Vector2{});
}

}  // namespace brisko
