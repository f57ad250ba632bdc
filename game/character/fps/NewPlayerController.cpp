/*
 * Drives a polled first-person walker and three smaller components: a rigid-body mover, a surface
 * projector and a timed speed change. The walker turns input into one displacement per frame and
 * hands it to the capsule. The mover and the projector look up their rigid body in Awake and learn
 * the surface from collision callbacks. None of the four calls another here.
 */
#include "game/character/fps/NewPlayerController.h"

#include <cmath>

#include "engine/input/Cursor.h"
#include "engine/input/NamedInput.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace brisko {

// _speed is left out because Start and Update set it from _speedWalk and _speedRun.
void NewPlayerController::Fields(FieldVisitor& v) {
    v("_character", _character);
    v("_playerCamera", _playerCamera);
    v("_mouseSensitivity", _mouseSensitivity);
    v("_speedWalk", _speedWalk);
    v("_speedRun", _speedRun);
    v("_minMaxAngle", _minMaxAngle);
    v("_jumpheight", _jumpheight);
    v("_gravity", _gravity);
}

void NewPlayerController::Start() {
    _speed = _speedWalk;
    Cursor::lockState = CursorLockMode::Locked;
}

void NewPlayerController::Update() {
    World& w = world();
    const float dt = Time::deltaTime();
    _xRotation = Mathf::Clamp(_xRotation - Input::GetAxis(w, "Mouse Y") * _mouseSensitivity * dt, _minMaxAngle.x,
                              _minMaxAngle.y);
    if (_playerCamera) _playerCamera->SetLocalRotation(Quaternion::Euler(_xRotation, 0, 0));
    transform().Rotate(Vector3{0, Input::GetAxis(w, "Mouse X") * _mouseSensitivity * dt, 0}, Space::Self);
    const float h = Input::GetAxis(w, "Horizontal") * _speed * dt;
    const float v = Input::GetAxis(w, "Vertical") * _speed * dt;
    // _gravityVector.y is a displacement per frame, not a speed, hence dt twice for gravity and
    // once for the jump. With _jumpheight 2 and _gravity -9.8 the take-off speed is sqrt(39.2),
    // about 6.26 units a second, or 0.125 in a frame of 0.02 s.
    if (!_isGrounded)
        _gravityVector.y += _gravity * dt * dt;
    else if (Input::GetButtonDown(w, "Jump"))
        _gravityVector.y = dt * std::sqrt(_jumpheight * -2 * _gravity);
    // Chosen after h and v are computed, so pressing or releasing Run changes the pace from the
    // next frame.
    _speed = Input::GetButton(w, "Run") ? _speedRun : _speedWalk;
    _resultMoveVector = transform().right() * h + transform().forward() * v + _gravityVector;
    if (_character) _character->Move(_resultMoveVector);
}

void Mover::Fields(FieldVisitor& v) {
    v("forward", forward);
    v("speed", speed);
    v("_mouseSensitivity", _mouseSensitivity);
}

void Mover::Awake() { _rigidbody = Ref<Component>(GetComponent<Rigidbody>()); }

void Mover::Update() {
    World& w = world();
    const float dt = Time::deltaTime();
    transform().Rotate(Vector3{0, Input::GetAxis(w, "Mouse X") * _mouseSensitivity * dt, 0}, Space::Self);
    if (!Input::GetKey(w, "w")) return;
    offcet = forward * speed * dt;
    if (auto* rb = dynamic_cast<Rigidbody*>(_rigidbody.get())) rb->MovePosition(rb->position() + offcet);
}

void Mover::OnCollisionEnter(Collision& collision) {
    ++_contacts;
    if (collision.contacts.empty()) return;
    const Vector3 n = collision.contacts.front().normal;
    const Vector3 f = transform().forward();
    const float along = Vector3::Dot(f, n);
    // Removes the part of f that points into or out of the surface. Facing (0, 0, 1) on a slope
    // with normal (0, 0.8, -0.6), along is -0.6 and forward becomes (0, 0.48, 0.64). Its length is
    // 0.8, not 1, so steeper climbs are slower.
    forward = f - n * along;
    Log::Info("{0}", (n * along).magnitude());
}

void Mover::OnCollisionExit(Collision&) {
    // Losing the last contact points forward straight down, so holding "w" in the air lowers the
    // body. The count stops at zero so that a surplus exit cannot spoil later counting.
    if (--_contacts <= 0) {
        _contacts = 0;
        forward = Vector3{0, -1, 0};
    }
}

void SurfaceSlider::Awake() { _rigidbody = Ref<Component>(GetComponent<Rigidbody>()); }

void SurfaceSlider::OnCollisionEnter(Collision& collision) {
    IsGrounded = true;
    UseGravity(true);
    // The normal of the first contact with the terrain, so Project follows the surface.
    if (collision.gameObject && collision.gameObject->tag == "Terrain" && !collision.contacts.empty())
        _normal = collision.contacts.front().normal;
}

void SurfaceSlider::UseGravity(bool state) {
    if (auto* rb = dynamic_cast<Rigidbody*>(_rigidbody.get())) rb->SetUseGravity(state);
}

Vector3 SurfaceSlider::Project(Vector3 forward) const {
    // A surface facing straight down yields a downward direction instead of a slide along it.
    // While _normal is still zero, the projection below returns forward unchanged.
    if (_normal.y == -1) return Vector3{_normal.x, -1, _normal.z};
    return forward - _normal * Vector3::Dot(forward, _normal);
}

void PlayerSpeed::SetSpeed(float speed) {
    // Starting from the speed reached so far keeps a call in the middle of a change from causing a
    // jump.
    _speedCurent = _speed;
    _speedDestenation = speed;
    _timeChangeCur = 0;
}

void PlayerSpeed::FixedUpdate() {
    if (_timeChangeCur > _timeChange) {
        _speed = _speedDestenation;
        return;
    }
    _timeChangeCur += Time::fixedDeltaTime();
    // Going from 3 to 5 with _timeChange 0.5, the speed after 0.1 s is 3 + 0.1 * 2 / 0.5 = 3.4. A
    // zero _timeChange takes the new speed at once and avoids the division.
    _speed = _timeChange > 0 ? _speedCurent + _timeChangeCur * (_speedDestenation - _speedCurent) / _timeChange
                             : _speedDestenation;
}

}  // namespace brisko
