/*
 * Runs a polled walker whose Update settles the vertical step first, then posture and speed, and
 * ends in a single capsule move. A jump follows a height curve over a fixed time, and gravity
 * builds up only outside it. The count behind canStand cuts jumps short and blocks standing up.
 * Posture also sets the camera height, which a routine changes over several frames.
 */
#include "game/character/fps/PlayerController2.h"

#include "engine/input/NamedInput.h"
#include "engine/physics/CharacterController.h"

namespace brisko {

void PlayerController2::Fields(FieldVisitor& v) {
    v("_character", _character);
    v("_characterCamera", _characterCamera);
    v("_standHeight", _standHeight);
    v("_seatHeight", _seatHeight);
    v("_cameraStandPosition", _cameraStandPosition);
    v("_cameraSeatPosition", _cameraSeatPosition);
    v("_walkSpeed", _walkSpeed);
    v("_runSpeed", _runSpeed);
    v("_crouchSpeed", _crouchSpeed);
    v("_runKey", _runKey);
    v("_crouchKey", _crouchKey);
    v("_jumpKey", _jumpKey);
    v("_jumpHeightCurve", _jumpHeightCurve);
    v("_jumpDuration", _jumpDuration);
    v("_jumpHeight", _jumpHeight);
    v("_gravity", _gravity);
}

void PlayerController2::Update() {
    if (!_character) return;
    World& w = world();
    const float dt = Time::deltaTime();
    _isGrounded = _character->isGrounded();
    bool jumpStep = _isJump;
    if (Input::GetKeyDown(w, _jumpKey)) {
        _isJump = true;
        _isCrouch = false;
        _expiratedTime = 0;
        jumpStep = true;
    } else if (!_isJump) {
        // _velosity is the vertical displacement of one frame, so gravity is multiplied by dt
        // twice.
        _velosity += _gravity * dt * dt;
    }
    if (jumpStep) {
        _expiratedTime += dt;
        // The jump ends when its time is up or something overhead blocks standing; the small
        // downward step then hands over to gravity.
        if (_expiratedTime > _jumpDuration || !canStand()) {
            _isJump = false;
            _expiratedTime = 0;
            _velosity = -0.002f;
        } else {
            _progressCurFrame = _jumpDuration > 0 ? _expiratedTime / _jumpDuration : 1;
            // The frame moves by the difference between two curve points, not by the height
            // itself. With the default straight curve, going from progress 0.50 to 0.52 at
            // _jumpHeight 1.5 rises 0.03.
            _velosity = (_jumpHeightCurve.Evaluate(_progressCurFrame) - _jumpHeightCurve.Evaluate(_progressPrevFrame)) *
                        _jumpHeight;
            _progressPrevFrame = _progressCurFrame;
        }
    }
    // On the ground the fall is reset each frame, so it does not build up while standing; the
    // slight downward step keeps the capsule pressed to the floor.
    if (_isGrounded && !_isJump) _velosity = -0.002f;

    x = Input::GetAxis(w, "Horizontal");
    z = Input::GetAxis(w, "Vertical");
    _isRun = Input::GetKey(w, _runKey);
    if (Input::GetKeyDown(w, _crouchKey)) _isCrouch = true;
    if (Input::GetKeyUp(w, _crouchKey)) _isCrouch = false;

    // If the crouch key is released under an obstacle, neither this branch nor the ones below
    // apply: height, camera target and crouch speed stay as they are until canStand() is true.
    // While crouching, the run key has no effect.
    if (!_isRun && !_isCrouch && canStand()) {
        _character->SetHeight(_standHeight);
        CameraTo(_cameraStandPosition);
    }
    if (_isCrouch) {
        _speed = _crouchSpeed;
        _character->SetHeight(_seatHeight);
        CameraTo(_cameraSeatPosition);
    } else if (_isRun && canStand()) {
        _speed = _runSpeed;
        _character->SetHeight(_standHeight);
        CameraTo(_cameraStandPosition);
    }
    if (!_isRun && !_isCrouch && canStand()) _speed = _walkSpeed;

    _moveVector = transform().right() * x * _speed * dt + transform().forward() * z * _speed * dt + Vector3{0, _velosity, 0};
    _character->Move(_moveVector);
}

// One camera routine at a time: a running one toward the same height goes on; a new
// height replaces it.
void PlayerController2::CameraTo(float target) {
    if (!_characterCamera) return;
    if (_cameraRoutine.IsRunning() && _cameraTarget == target) return;
    if (_cameraRoutine.IsRunning()) StopRoutine(_cameraRoutine);
    // The exact comparison works because MoveCamera finishes by storing target itself. Without it,
    // the calls Update makes every frame would keep starting routines.
    if (_characterCamera->localPosition().y == target) return;
    _cameraTarget = target;
    ++_cameraRoutines;
    _cameraRoutine = StartRoutine(MoveCamera(target));
}

// Moves the camera at one unit a second, so 0.8 to 0.575 takes about 0.225 s. The last step lands
// exactly on target and sets x and z to 0. The camera is fetched anew each frame because it may
// vanish between them.
Routine PlayerController2::MoveCamera(float target) {
    while (true) {
        Transform* cam = _characterCamera.get();
        if (!cam) co_return;
        Vector3 p = cam->localPosition();
        const float step = Time::deltaTime();
        const bool up = p.y < target;
        p.y += up ? step : -step;
        if ((up && p.y >= target) || (!up && p.y <= target)) {
            cam->SetLocalPosition(Vector3{0, target, 0});
            co_return;
        }
        cam->SetLocalPosition(p);
        co_await Wait::EndOfFrame();
    }
}

}  // namespace brisko
