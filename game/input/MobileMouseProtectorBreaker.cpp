/*
 * Passes presses and drags on this control to the look pad, which clears its drag flag and drops
 * that finger.
 */
#include "game/input/MobileMouseProtectorBreaker.h"

#include "engine/render/PointerEvents.h"

namespace brisko {

void MobileMouseProtectorBreaker::Awake() { PointerEvents::Ensure(world()); }

void MobileMouseProtectorBreaker::BreakLook(const PointerEventData* eventData) {
    OnScreenMouse* look = _onScreen.get();
    if (!look) return;
    look->Break();
    // Without an event there is no finger id, so only the flag is cleared.
    if (eventData) look->ReleaseFinger(eventData->pointerId);
}

void MobileMouseProtectorBreaker::OnPointerDown(const PointerEventData* eventData) { BreakLook(eventData); }

void MobileMouseProtectorBreaker::OnDrag(const PointerEventData* eventData) { BreakLook(eventData); }

}  // namespace brisko
