// The ground probe: a short ray straight down from the character, falling back to the
// capsule mover's own grounded flag. Disabled until the local player's set-up enables it.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class CharacterController;

class GroundCheck : public Component {
public:
    static constexpr float kProbeLength = 0.92f;
    static constexpr float kPauseSeconds = 0.5f;

    bool IsGrounded() const { return !_pause && _isGrounded; }
    /// Reports no ground for half a second (a bouncer's throw must not end at once).
    void Pause();

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void FixedUpdate() override;

private:
    Routine PauseRoutine();

    Ref<CharacterController> _controller;
    bool _pause = false;
    bool _isGrounded = false;
};

}  // namespace brisko
