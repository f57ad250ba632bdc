// A way of moving the first-person player's capsule; PlayerController passes it the
// movement and jump input. The base does nothing but log the run value.
#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"

namespace brisko {

class CharacterController;

class PlayerMovement : public Component {
public:
    virtual void Init(CharacterController* character) {}
    virtual void Switch() {}
    virtual void MoveValue(Vector2 inputMovement) {}
    virtual void JumpValue() {}
    virtual void RunValue(float value) { Log::Info(value == 1 ? "sprint" : "walk"); }

protected:
    void Start() override;
};

}  // namespace brisko
