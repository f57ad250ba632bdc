// Keyboard input for the offset-driven motor: move, jump and menu actions, each move axis
// rising and falling along an acceleration curve. Held while an overlay other than the
// chat is up.
#pragma once

#include "engine/core/Curve.h"
#include "engine/core/Engine.h"
#include "engine/input/InputActions.h"

namespace brisko {

class Movement;

class KeyboardInput : public Component {
public:
    Event<> OnEscDown;

    void SetMovement(Movement* movement);
    void OnMove(const CallbackContext& context);
    void OnJump(const CallbackContext& context);
    void OnMenu(const CallbackContext& context);

    /// The strengths the last step sent, (horizontal, vertical).
    Vector2 strength() const { return _strength; }
    void SetAccelerationCurve(LinearCurve curve, float seconds) {
        _accelerationCurve = std::move(curve);
        _accelerationTime = seconds;
    }
    void Fields(FieldVisitor& v) override;

protected:
    void FixedUpdate() override;

private:
    /// One axis's pair of press timers; returns curve(forward) - curve(backward).
    float Axis(float input, float& forward, float& backward, float& forwardDuration, float& backwardDuration, float dt);

    Ref<Movement> _movement;
    LinearCurve _accelerationCurve;
    float _accelerationTime = 0;
    Vector2 _axisMove{};
    float _accelerationVerticalForwardTimeCur = 0;
    float _accelerationVerticalBackwardTimeCur = 0;
    float _accelerationVerticalForwardDuration = 0;
    float _accelerationVerticalBackwardDuration = 0;
    float _accelerationHorizontalForwardTimeCur = 0;
    float _accelerationHorizontalBackwardTimeCur = 0;
    float _accelerationHorizontalForwardDuration = 0;
    float _accelerationHorizontalBackwardDuration = 0;
    Vector2 _strength{};
};

/// Frees the mouse cursor in menu scenes.
class MenuCursor : public Component {
protected:
    void Start() override;
};

}  // namespace brisko
