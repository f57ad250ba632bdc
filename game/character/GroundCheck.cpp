/*
 * Refreshes the grounded answer each physics step, first by ray and, when that misses, by the
 * mover's flag. Pause masks the stored answer while probing goes on, so the reading is current
 * when the mask lifts.
 */
#include "game/character/GroundCheck.h"

#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"

namespace brisko {

void GroundCheck::Fields(FieldVisitor& v) { v("_controller", _controller); }

// No probing runs until the component is enabled, so IsGrounded stays false until then.
void GroundCheck::Awake() { SetEnabled(false); }

void GroundCheck::FixedUpdate() {
    RaycastHit hit;
    if (Physics::Raycast(world(), transform().position(), Vector3::down(), hit, kProbeLength,
                         Physics::DefaultRaycastLayers, QueryTriggerInteraction::UseGlobal)) {
        _isGrounded = true;
        return;
    }
    auto* mover = _controller.get();
    // Without a mover, a missed ray counts as no ground.
    _isGrounded = mover && mover->isGrounded();
}

void GroundCheck::Pause() { StartRoutine(PauseRoutine()); }

Routine GroundCheck::PauseRoutine() {
    // A second Pause does not extend the first: whichever routine ends first clears it.
    _pause = true;
    co_await Wait::Seconds(kPauseSeconds);
    _pause = false;
}

}  // namespace brisko
