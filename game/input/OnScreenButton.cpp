/*
 * Sends 1 on press and 0 on release, while Update keeps sending 0 whenever no touch is left or the
 * finger has strayed too far.
 */
#include "game/input/OnScreenButton.h"

#include "engine/render/PointerEvents.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void OnScreenButton::Fields(FieldVisitor& v) {
    v("_breackDistance", _breackDistance);
    v("_images", _images);
    v("m_ControlPath", m_ControlPath);
}

void OnScreenButton::Awake() { PointerEvents::Ensure(world()); }

void OnScreenButton::Update() {
    _minDistance = touch::MinDistance(world(), _downPosition, 2 * _breackDistance);
    // The limit itself still counts as held: with the default 300, a distance of 300 keeps the
    // press and 301 ends it.
    if (touch::Touches(world()).empty() || _minDistance > _breackDistance) SendValueToControl(0.0f);
    touch::Fade(_images);
}

void OnScreenButton::OnPointerDown(const PointerEventData* eventData) {
    if (!eventData) return;
    SendValueToControl(1.0f);
    _downPosition = eventData->position;
}

void OnScreenButton::OnPointerUp(const PointerEventData*) {
    SendValueToControl(0.0f);
    _downPosition = {};
}

}  // namespace brisko
