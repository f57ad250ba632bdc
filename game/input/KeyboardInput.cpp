/*
 * Turns input callbacks into movement. OnMove only stores the axis value; FixedUpdate later runs
 * each direction through Axis and sends the two strengths to Movement, while jump and menu act at
 * once in their callbacks. The press timers carry over between fixed steps, so strength depends on
 * how long a direction was held.
 */
#include "game/input/KeyboardInput.h"

#include "engine/input/Cursor.h"
#include "game/character/Movement.h"
#include "game/core/OverlayGate.h"

namespace brisko {

void KeyboardInput::Fields(FieldVisitor& v) {
    v("OnEscDown", OnEscDown);
    v("_movement", _movement);
    v("_accelerationCurve", _accelerationCurve.keys);
    v("_accelerationTime", _accelerationTime);
}

void KeyboardInput::SetMovement(Movement* movement) { _movement = Ref<Movement>(movement); }

void KeyboardInput::OnMove(const CallbackContext& context) { _axisMove = context.ReadValue<Vector2>(); }

// Only press and release matter; the performed phase is ignored.
void KeyboardInput::OnJump(const CallbackContext& context) {
    Movement* movement = _movement.get();
    if (!movement) return;
    if (context.started()) movement->Jump(true);
    else if (context.canceled()) movement->Jump(false);
}

void KeyboardInput::OnMenu(const CallbackContext& context) {
    if (context.started()) OnEscDown.Invoke();
}

// With an acceleration time of 0.5 and steps of 0.02, holding forward for five steps from rest
// gives f = 0.1 and fd = 0.2, so the result is the curve at 0.2 less the curve at 0.
float KeyboardInput::Axis(float input, float& f, float& b, float& fd, float& bd, float dt) {
    const float T = _accelerationTime;
    // A timer at rest stays at 0: running it below 0 would hold the other direction's
    // timer back every other step.
    auto runDown = [dt](float& timer) { timer = timer < 0 ? 0 : timer > 0 ? timer - dt : 0; };
    // A reversed direction waits until the opposite timer is exactly 0, so the old strength fades
    // before the new one builds.
    if (input > 0 && b == 0) {
        f += dt;
        if (f > T) f = T;
    } else if (input <= 0) {
        runDown(f);
    }
    if (input < 0 && f == 0) {
        if (b > T) b = T;
        else b += dt;
    } else if (input >= 0) {
        runDown(b);
    }
    // A zero acceleration time means full strength at once.
    fd = T > 0 ? f / T : (f > 0 ? 1.0f : 0.0f);
    bd = T > 0 ? b / T : (b > 0 ? 1.0f : 0.0f);
    return _accelerationCurve.Evaluate(fd) - _accelerationCurve.Evaluate(bd);
}

void KeyboardInput::FixedUpdate() {
    // Timers and strength freeze here instead of running down, and Move is not called.
    if (OverlayGate::AllButChat()) return;
    const float dt = world().time().fixedDeltaTime;
    const float vertical = Axis(_axisMove.y, _accelerationVerticalForwardTimeCur, _accelerationVerticalBackwardTimeCur,
                                _accelerationVerticalForwardDuration, _accelerationVerticalBackwardDuration, dt);
    const float horizontal =
        Axis(_axisMove.x, _accelerationHorizontalForwardTimeCur, _accelerationHorizontalBackwardTimeCur,
             _accelerationHorizontalForwardDuration, _accelerationHorizontalBackwardDuration, dt);
    _strength = {horizontal, vertical};
    if (Movement* movement = _movement.get()) movement->Move(horizontal, vertical);
}

void MenuCursor::Start() { Cursor::lockState = CursorLockMode::None; }

}  // namespace brisko
