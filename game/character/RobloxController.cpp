#include "game/character/RobloxController.h"

#include <cmath>

#include "engine/physics/CharacterController.h"
#include "engine/physics/MotionInterpolation.h"
#include "engine/render/Camera.h"
#include "game/character/GroundCheck.h"
#include "game/core/OverlayGate.h"

namespace brisko {

void RobloxController::Fields(FieldVisitor& v) {
    v("OnEscDown", OnEscDown);
    v("OnEnterDown", OnEnterDown);
    v("OnJumpPressed", OnJumpPressed);
    v("OnDie", OnDie);
    v("_controller", _controller);
    v("_groundCheck", _groundCheck);
    v("_gravity", _gravity);
    v("_speed", _speed);
    v("_jumpHeight", _jumpHeight);
    v("_turnSmoothTime", _turnSmoothTime);
    v("_inAirTime", _inAirTime);
}

void RobloxController::Awake() {
    // A crumbling platform or carrier that goes away must not take the character with it.
    gameObject().detachOnParentDestroy = true;
}

// The motor that runs is the local player's: other players' copies keep theirs disabled.
void RobloxController::OnEnable() { PublishNewest(Instance, this); }

void RobloxController::OnDestroy() { ClearIfSelf(Instance, this); }

void RobloxController::Start() {
    // It moves in physics steps: drawn between them, and the camera follows that.
    MotionInterpolation::For(world()).Track(transform());
    if (Camera* cam = Camera::Main(world())) _cam = Ref<Transform>(&cam->transform());
    // The first frame moves the character one unit down onto the ground.
    _gravityVector = Vector3{0, -1, 0};
    _gravityVectorCur = Vector3{0, -1, 0};
}

bool RobloxController::ProbeSaysGround() const {
    auto* probe = _groundCheck.get();
    return probe && probe->IsGrounded();
}

float RobloxController::RiseSpeed(float height) const {
    const float s = height * -2.0f * _gravity;
    return s > 0 && std::isfinite(s) ? std::sqrt(s) : 0.0f;
}

void RobloxController::FixedUpdate() {
    Transform& t = transform();
    if (t.position().y < 0) return;  // below the course: frozen until something moves it back
    const float dt = Time::fixedDeltaTime();

    if (!OverlayGate::All()) {
        _isGrounded = ProbeSaysGround();
        const float m = _axisMove.magnitude();
        if (m >= 0.1f) {
            const float camHeading = _cam ? _cam->eulerAngles().y : 0.0f;
            const float target = std::atan2(_axisMove.x, _axisMove.y) * 57.29578f + camHeading;
            const float current = t.eulerAngles().y;
            float diff = Mathf::Repeat(target - current, 360.0f);
            if (diff > 180.0f) diff -= 360.0f;
            const float heading = Mathf::SmoothDamp(current, current + diff, _turnSmoothVelocity, _turnSmoothTime,
                                                    Mathf::Infinity, dt);
            t.SetRotation(Quaternion::Euler(0, heading, 0));
            const Vector3 direction = Quaternion::Euler(0, target, 0) * Vector3::forward();
            _moveVector = direction * (m * _speed * dt);
            _moveVectorCur = _moveVectorCur + _moveVector;
        }
    }

    _gravityVector.y += _gravity * dt * dt;
    if (_isJump) {
        _inAirTimeCur += dt;
        if (_isGrounded && _inAirTimeCur > _inAirTime) {
            _isJump = false;
            _inAirTimeCur = 0;
            _gravityVector = Vector3::zero();
        }
    } else {
        _gravityVector.y = _gravity * dt;
    }
    _gravityVectorCur = _gravityVectorCur + _gravityVector;
}

void RobloxController::Update() {
    if (auto* mover = _controller.get()) {
        mover->Move(_moveVectorCur);
        mover->Move(_gravityVectorCur);
    }
    _moveVectorCur = Vector3::zero();
    _gravityVectorCur = Vector3::zero();
}

void RobloxController::OnJump() {
    if (!ProbeSaysGround()) return;
    _isJump = true;
    _gravityVector.y = Time::fixedDeltaTime() * RiseSpeed(_jumpHeight);
    OnJumpPressed.Invoke();
}

void RobloxController::Push(Vector3 direction, float height) {
    _isJump = true;
    _gravityVector = direction * (RiseSpeed(height) * Time::fixedDeltaTime());
}

void RobloxController::ReturnToCheckPoint(Vector3 position) {
    OnDie.Invoke(false);
    _gravityVector = Vector3::zero();
    // Disabling the collider around the teleport makes its triggers see a fresh entry.
    auto* mover = _controller.get();
    if (mover) mover->SetEnabled(false);
    transform().SetPosition(position);
    if (mover) mover->SetEnabled(true);
}

}  // namespace brisko

namespace brisko {

void RobloxController::OnMove(const CallbackContext& context) {
    _axisMove = context.canceled() ? Vector2{} : context.ReadValue<Vector2>();
}

void RobloxController::OnJump(const CallbackContext& context) {
    if (!OverlayGate::All() && context.started()) OnJump();
}

void RobloxController::OnMenu(const CallbackContext& context) {
    // The menu key closes the screens that hold the gate, so only a playing ad blocks it.
    if (!OverlayGate::AdsOnly() && context.started()) OnEscDown.Invoke();
}

void RobloxController::OnEnter(const CallbackContext& context) {
    if (context.started()) OnEnterDown.Invoke();
}

}  // namespace brisko
