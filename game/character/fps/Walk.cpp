/*
 * Walks and jumps the capsule as a small state machine: grounded, rising along a jump curve, or
 * falling. Input callbacks store the wish to move or start the jump, and Update turns the state
 * into one displacement per frame. The walking vectors are recomputed only on the ground, so in
 * the air they carry the last stride on.
 */
#include "game/character/fps/Walk.h"

#include <cmath>

#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"

namespace brisko {

void Walk::Init(CharacterController* character) {
    // The first character given is kept; later calls only refresh the ray length from its skin
    // width.
    if (!_character && character) _character = Ref<CharacterController>(character);
    if (_character) _distance = _character->skinWidth();
}

// Casts rays from rings at the capsule's bottom, ring j having radius r / j, and falls back on the
// capsule's own flag. Two rings of 8 cast 16 rays, 45 degrees apart; the loop does not stop at a
// hit, so _raysCast counts them all. The bottom is right only if the transform sits at the
// capsule's centre.
bool Walk::CheckGround() {
    _raysCast = 0;
    if (!_character) return false;
    const Vector3 p = transform().position();
    const float bottom = p.y - _character->height() / 2;
    const float r = _character->radius();
    const Vector3 down = -transform().up();
    const int count = std::max(_chekersCount, 1);
    bool hit = false;
    for (int j = 1; j <= _ringCount; ++j) {
        for (int k = 0; k < _chekersCount; ++k) {
            const float angle = static_cast<float>(k * 360 / count) * 0.017453292f;
            const Vector3 from{p.x + std::cos(angle) * r / j, bottom, p.z + std::sin(angle) * r / j};
            ++_raysCast;
            if (Physics::Raycast(world(), from, down, _distance, Physics::DefaultRaycastLayers,
                                 QueryTriggerInteraction::Ignore))
                hit = true;
        }
    }
    return hit || _character->isGrounded();
}

void Walk::AirStrafe(float dt) {
    // Steers sideways only without forward or backward input; otherwise the last strafe stays in
    // force until landing.
    if (_inputMovement.y == 0) _airStrafeVector = transform().right() * _inputMovement.x * _speed * dt * _airStarafeCof;
}

void Walk::Update() {
    if (!_character) return;
    const float dt = Time::deltaTime();
    // Ground is not probed during a jump, since the rays could still reach the floor just left.
    if (_playerStates == PlayerAirStates::fall) _isGrounded = CheckGround();
    if (_isGrounded) {
        _airStrafeVector = Vector3{};
        _velocityVector = Vector3{0, -0.002f, 0};
        _moveVectorRight = transform().right() * _inputMovement.x * _speed * dt;
        _moveVectorForward = transform().forward() * _inputMovement.y * _speed * dt;
    } else if (_playerStates == PlayerAirStates::jump) {
        _experationCurTime += dt;
        if (_experationCurTime > _duration) {
            _experationCurTime = _experationLastTime = 0;
            // _velocityVector keeps the last curve step, so the fall starts from it and gravity
            // bends it down.
            _playerStates = PlayerAirStates::fall;
        } else {
            const float d = _duration > 0 ? _duration : 1;
            _velocityVector = Vector3{
                0, (_jumpCurve.Evaluate(_experationCurTime / d) - _jumpCurve.Evaluate(_experationLastTime / d)) * _jumpHeight, 0};
            _experationLastTime = _experationCurTime;
        }
        AirStrafe(dt);
    } else {
        _velocityVector = Vector3{0, _velocityVector.y + _gravity * dt * dt, 0};
        AirStrafe(dt);
    }
    _resultVector = _moveVectorForward + _moveVectorRight + _velocityVector + _airStrafeVector;
    _character->Move(_resultVector);
}

void Walk::JumpValue() {
    if (!_character) return;
    if (_isGrounded) {
        // A forward jump folds the sideways stride into the carried one; without forward input the
        // sideways part is dropped.
        if (_inputMovement.y > 0) _moveVectorForward += _moveVectorRight;
        _moveVectorRight = Vector3{};
        _playerStates = PlayerAirStates::jump;
        _velocityVector = Vector3{0, 0.1f, 0};
        _character->Move(Vector3{0, 0.1f, 0});
        // Needed for the jump to run: Update skips CheckGround in the jump state, so a flag left
        // true would hold it in the grounded branch.
        _isGrounded = false;
    } else {
        _moveVectorForward += transform().forward() * 0.001f;
    }
}

}  // namespace brisko
