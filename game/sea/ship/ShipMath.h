// Shared rules of the ship movers: angle limiting, the steering step with its lean, and
// the speed step.
#pragma once

#include "engine/core/Engine.h"

namespace brisko::vantrell::ship {

/// An angle in 180..360 becomes negative (350 → −10), then it is clamped to (min, max).
inline float LimitAngle(float angle, Vector2 range) {
    if (angle > 180 && angle <= 360) angle -= 360;
    return Mathf::Clamp(angle, range.x, range.y);
}

/// Sign as −1, 0 or +1.
inline float Sign3(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

/// The common state and steps of Ship and ShipMove.
struct ShipMotion {
    float maxSpeed = 20;
    float currentSpeed = 0;
    float inert = -0.2f;
    float MaxAngle = 30;
    Vector2 MaxKeelRotation{-40, 40};
    float anchor = 0;
    float minAnchorForce = 0.1f;
    bool CanMove = true;
    float acceleration = 0;
    float currentAdditionalAngle = 0;
    float prevRotation = 0;
    float aspeed = 0;

    void Fields(FieldVisitor& v) {
        v("maxSpeed", maxSpeed);
        v("currentSpeed", currentSpeed);
        v("inert", inert);
        v("MaxAngle", MaxAngle);
        v("MaxKeelRotation", MaxKeelRotation);
        v("anchor", anchor);
        v("minAnchorForce", minAnchorForce);
        v("CanMove", CanMove);
    }

    /// One physics step of speed along body's forward.
    void SpeedStep(Transform& body, float thrust, float dt) {
        const Vector3 forward = body.forward();
        acceleration = thrust;
        currentSpeed = Mathf::Clamp(currentSpeed + (acceleration + inert) * dt, 0.0f, maxSpeed);
        if (CanMove) body.SetPosition(body.position() + forward * currentSpeed * dt);
    }
};

/// The heading and the lean of a hull. When the lean would go on the transform that carries
/// the heading, the two are kept apart and composed (heading, then lean about the local
/// forward), so the lean never undoes the heading.
class HeadingAndLean {
public:
    /// One frame of steering; body carries the heading, lean the hull's roll (may be body).
    void Steer(ShipMotion& m, Transform& body, Transform* keel, Transform* lean, float dt);
    Quaternion heading() const { return _heading; }

private:
    bool _init = false;
    Quaternion _heading;        // body's rotation without the lean
    Quaternion _lean;           // lean applied on top of the heading, when lean is body
    Quaternion _lastWritten;    // what we wrote, to notice rotations set from outside
};

inline void HeadingAndLean::Steer(ShipMotion& m, Transform& body, Transform* keel, Transform* lean, float dt) {
    const bool shared = lean == &body;
    if (!_init || !(Quaternion::Dot(body.rotation(), _lastWritten) > 0.999999f || Quaternion::Dot(body.rotation(), _lastWritten) < -0.999999f)) {
        // First frame, or turned from outside: that pose is the new heading.
        _heading = shared && _init ? body.rotation() * Quaternion::Inverse(_lean) : body.rotation();
        if (!_init) _lean = Quaternion::identity();
        _init = true;
    }
    float a = 0, s = 0;
    if (keel) {
        const Vector3 kf = keel->forward();
        const Vector3 bf = _heading * Vector3::forward();
        const Vector3 br = _heading * Vector3::right();
        a = 1 - Vector3::Dot(kf, bf);
        s = Sign3(Vector3::Dot(kf, br));
    }
    m.currentAdditionalAngle = a * s * m.MaxAngle * dt;
    const Vector3 e = _heading.eulerAngles();
    m.prevRotation = e.y;
    const float k = Mathf::Clamp(1 - m.anchor, m.minAnchorForce, 1.0f);
    const float speedShare = m.maxSpeed != 0 ? m.currentSpeed / m.maxSpeed : 0.0f;
    const float heading = e.y - speedShare * m.currentAdditionalAngle / k;
    _heading = Quaternion::Euler(e.x, heading, e.z);

    Quaternion target = Quaternion::identity();
    if (std::fabs(m.prevRotation - heading) > 0.01f) {
        m.aspeed = (m.prevRotation - heading) * -180.0f;
        target = Quaternion::AngleAxis(m.aspeed, Vector3::forward());
    }
    const float t = Mathf::Clamp01(dt);
    if (shared) {
        _lean = Quaternion::Lerp(_lean, target, t);
        body.SetRotation(_heading * _lean);
    } else {
        body.SetRotation(_heading);
        if (lean) lean->SetLocalRotation(Quaternion::Lerp(lean->localRotation(), target, t));
    }
    _lastWritten = body.rotation();
}

}  // namespace brisko::vantrell::ship
