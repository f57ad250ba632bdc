/*
 * Sets neverAutoSwitchControlSchemes on the referenced PlayerInput once, at Start, and does
 * nothing when the reference is empty.
 */
#include "game/input/MobileDisableAutoSwitchControls.h"

#include "engine/input/PlayerInput.h"

namespace brisko {

void MobileDisableAutoSwitchControls::Fields(FieldVisitor& v) { v("playerInput", playerInput); }

void MobileDisableAutoSwitchControls::Start() {
    if (PlayerInput* input = playerInput.get()) input->neverAutoSwitchControlSchemes = true;
}

}  // namespace brisko
