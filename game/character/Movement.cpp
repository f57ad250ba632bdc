/*
 * Keeps the vertical and pushed motion as a displacement per physics step, not as a speed, and
 * hands it to the blender each FixedUpdate. Move offers its own displacement separately, while
 * Jump and Push just rewrite the stored vector for the next step to use.
 */
#include "game/character/Movement.h"

#include <cmath>

#include "game/character/GroundCheck.h"
#include "game/character/PositionOffcetBlender.h"

namespace brisko {

void Movement::Fields(FieldVisitor& v) {
    v("OnJump", OnJump);
    v("_blender", _blender);
    v("_speed", _speed);
    v("_groundCheck", _groundCheck);
    v("_speedWalk", _speedWalk);
    v("_speedRun", _speedRun);
    v("_speedCrouch", _speedCrouch);
    v("_jumpheight", _jumpheight);
    v("_gravity", _gravity);
    v("_inAirTime", _inAirTime);
}

void Movement::OnEnable() {
    _gravityVector = {};
    _offcetMove = {};
}

bool Movement::Grounded() const { return _groundCheck && _groundCheck->IsGrounded(); }

// Solves v * v = 2 * g * h: a height of 2 under gravity -9.8 gives the root of 39.2, about 6.26.
// The root is taken when height and gravity have opposite signs.
float Movement::RiseSpeed(float height) const {
    const float r = height * -2.0f * _gravity;
    return r > 0 ? std::sqrt(r) : 0.0f;
}

void Movement::Offer(Vector3 offcet) {
    if (PositionOffcetBlender* blender = _blender.get()) blender->AddOffcet(offcet);
}

void Movement::FixedUpdate() {
    const float dt = world().time().fixedDeltaTime;
    // One dt turns gravity into a speed change and the second turns that into a displacement: at a
    // dt of 0.02 each step adds about -0.0039.
    _gravityVector.y += _gravity * dt * dt;
    if (Grounded()) {
        // The timer counts grounded time during a jump. Until it passes _inAirTime the reset below
        // is held back, since the probe can still see the floor just after take-off and would
        // cancel the rise.
        if (_isJump) {
            _inAirTimeCur += dt;
            if (Grounded() && _inAirTimeCur > _inAirTime) {
                _isJump = false;
                _inAirTimeCur = 0;
            }
        } else {
            _gravityVector = {0, _gravity * dt, 0};
        }
    }
    Offer(_gravityVector);
}

// Scaled by the fixed step, so it is meant for one call per physics step; a second call adds a
// second displacement.
void Movement::Move(float horizontal, float vertical) {
    const float dt = world().time().fixedDeltaTime;
    const Transform& t = transform();
    _offcetMove = (t.right() * horizontal + t.forward() * vertical) * _speed * dt;
    Offer(_offcetMove);
}

void Movement::Jump(bool isJump) {
    if (isJump) {
        _isJump = true;
        OnJump.Invoke(true);
    }
    if (Grounded()) _gravityVector.y = world().time().fixedDeltaTime * RiseSpeed(_jumpheight);
}

// Replaces the whole vector, so a fall in progress does not weaken the throw. On the ground the
// next step would reset it unless a jump is running or the probe is paused.
void Movement::Push(Vector3 direction, float height) {
    _gravityVector = direction * RiseSpeed(height) * world().time().fixedDeltaTime;
}

}  // namespace brisko
