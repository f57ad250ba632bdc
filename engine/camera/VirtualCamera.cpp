/*
 * Turns look input, an aim, a follow target and a body into one pose per camera and frame.
 * UpdateCameraState drives it: the look value moves the two aim axes, their rotation then feeds
 * Place, and the result goes to both the transform and _state. Checks for values that are not
 * finite matter here because the axis values and the tracked point carry over between frames,
 * where a bad number would persist.
 */
#include "engine/camera/VirtualCamera.h"

#include <atomic>
#include <cmath>

#include "engine/core/DrawPoses.h"

namespace brisko {

CameraPose CameraPose::Lerp(const CameraPose& a, const CameraPose& b, float t) {
    t = Mathf::Clamp01(t);
    return {Vector3::LerpUnclamped(a.position, b.position, t), Quaternion::Slerp(a.rotation, b.rotation, t),
            Mathf::LerpUnclamped(a.fieldOfView, b.fieldOfView, t)};
}

// --- aim ----------------------------------------------------------------------------

void AimAxis::Update(float input, float dt) {
    // With dt 0 the value is not even brought into its range, which is why PointAt passes zero
    // input with a dt of 1.
    if (!std::isfinite(input) || !std::isfinite(dt) || dt <= 0) return;
    const float speed = std::isfinite(maxSpeed) && maxSpeed > 0 ? maxSpeed : 0.0f;
    value += (invertInput ? -input : input) * speed * dt;
    if (!std::isfinite(value)) value = 0;
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (wrap && hi > lo) {
        const float span = hi - lo;
        // In a range of -180 to 180, a value of 190 becomes -180 + Repeat(370, 360) = -170. A
        // value exactly on either end is kept.
        if (value < lo || value > hi) value = lo + Mathf::Repeat(value - lo, span);
    } else {
        value = Mathf::Clamp(value, lo, hi);
    }
}

void AimAxis::Fields(FieldVisitor& v) {
    v("maxSpeed", maxSpeed);
    v("minValue", minValue);
    v("maxValue", maxValue);
    v("wrap", wrap);
    v("invertInput", invertInput);
}

void PanTiltAim::PointAt(Quaternion rotation) {
    const Vector3 f = (rotation.normalized() * Vector3::forward()).normalized();
    // A rotation that gives no usable forward direction leaves both axes as they were.
    if (f.sqrMagnitude() < 0.5f) return;
    horizontalAxis.value = std::atan2(f.x, f.z) * kRad2Deg;
    // The sign flips because looking down is positive: a forward y of 0.5, 30 degrees up, gives
    // -30.
    verticalAxis.value = -std::asin(Mathf::Clamp(f.y, -1.0f, 1.0f)) * kRad2Deg;
    horizontalAxis.Update(0.0f, 1.0f);  // into the ranges
    verticalAxis.Update(0.0f, 1.0f);
}

void PanTiltAim::UpdateAim(Vector2 look, float dt) {
    horizontalAxis.Update(look.x, dt);
    verticalAxis.Update(look.y, dt);
}

void PanTiltAim::Fields(FieldVisitor& v) {
    v("horizontalAxis", horizontalAxis);
    v("verticalAxis", verticalAxis);
}

// --- body ---------------------------------------------------------------------------

Vector3 FramingBody::Place(Vector3 targetPosition, Quaternion rotation, float dt) {
    const Vector3 forward = rotation * Vector3::forward();
    // The offset turns with the camera's heading only, so a shoulder offset stays to the
    // camera's right and a height offset stays up whatever the pitch.
    Vector3 level{forward.x, 0, forward.z};
    // Looking straight up or down leaves no heading, so world forward stands in for it.
    level = level.sqrMagnitude() > 1e-8f ? level.normalized() : Vector3::forward();
    const Quaternion yaw = Quaternion::LookRotation(level, Vector3::up());
    Vector3 target = targetPosition + yaw * trackedObjectOffset;
    if (!target.IsFinite()) target = targetPosition;

    if (!_hasTracked || damping <= 0 || !std::isfinite(damping) || !std::isfinite(dt)) {
        _tracked = target;
    } else if (dt > 0) {
        // The exponential makes the catch-up independent of frame rate: dt 0.1 with damping 0.5
        // closes about 18% of the gap. Only the tracked point is damped; the camera's turn around
        // it is immediate.
        _tracked = Vector3::LerpUnclamped(_tracked, target, 1.0f - std::exp(-dt / damping));
    }
    _hasTracked = true;
    const float distance = std::isfinite(cameraDistance) ? std::max(0.0f, cameraDistance) : 0.0f;
    return _tracked - forward * distance;
}

void FramingBody::Fields(FieldVisitor& v) {
    v("cameraDistance", cameraDistance);
    v("trackedObjectOffset", trackedObjectOffset);
    v("damping", damping);
}

// --- input --------------------------------------------------------------------------

Vector2 CameraInputProvider::ReadLook() const {
    if (!_source || !isActiveAndEnabled()) return Vector2::zero();
    Vector2 v = _source();
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return Vector2::zero();
    return v;
}

// --- camera -------------------------------------------------------------------------

namespace {
uint64_t NextActivation() {
    static uint64_t counter = 0;
    return ++counter;
}
}  // namespace

// Enabling again makes this camera the newest among equal priorities, and the snap stops a damped
// body from gliding in from its old point.
void VirtualCamera::OnEnable() {
    _activation = NextActivation();
    if (auto* body = GetFramingBody()) body->Snap();
}

void VirtualCamera::UpdateCameraState(float dt) {
    World& w = world();
    // A second call in the same frame must not apply the look value twice. The world is compared
    // too, since frame counts of different worlds can match.
    if (_updatedWorld == &w && _updatedFrame == w.time().frameCount) return;
    _updatedWorld = &w;
    _updatedFrame = w.time().frameCount;

    Quaternion rotation = transform().rotation();
    PanTiltAim* aim = GetPanTiltAim();
    if (aim && aim->isActiveAndEnabled()) {
        CameraInputProvider* input = GetInputProvider();
        aim->UpdateAim(input ? input->ReadLook() : Vector2::zero(), dt);
        // The rotation must be settled before Place, which sets the camera back along it.
        rotation = aim->Rotation();
    }
    Vector3 position = transform().position();
    if (Transform* target = follow.get()) {
        FramingBody* body = GetFramingBody();
        // The target as it is drawn, so the camera moves with what the player sees.
        const Vector3 at = DrawPoseSystem::DrawnPoint(w, *target, target->position());
        position = body && body->isActiveAndEnabled() ? body->Place(at, rotation, dt) : at;
    }
    // Without an aim or a follow target, the next update reads this pose back, so the camera holds
    // still.
    transform().SetPositionAndRotation(position, rotation);
    _state = {position, rotation, std::isfinite(fieldOfView) ? Mathf::Clamp(fieldOfView, 1.0f, 179.0f) : 60.0f};
}

void VirtualCamera::Fields(FieldVisitor& v) {
    v("priority", priority);
    v("follow", follow);
    v("fieldOfView", fieldOfView);
}

}  // namespace brisko
