/*
 * Keeps the settings and requested motion of one simulated body and passes them to Bullet in two
 * ways. Velocities go straight to the live body when there is one; changes of mass, gravity or
 * kinematic state flag a rebuild, and plain forces, torques and target poses wait in members for
 * the PhysicsWorld. The Bullet body may not exist yet, so it is tested for before use. Enabling
 * registers with the world; disabling or destroying takes the body out.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsInternal.h"

namespace brisko {

namespace {
constexpr float kMinMass = 1e-7f;
constexpr float kMaxMass = 1e9f;

// NaN needs the isfinite test, since NaN < 0 is false and would let it through.
float CleanNonNegative(float v, const char* what, const std::string& owner) {
    if (!std::isfinite(v) || v < 0) {
        Log::Error("Rigidbody on {0}: {1} must be a number of 0 or more, got {2}; using 0", owner, what, v);
        return 0;
    }
    return v;
}
}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
    if (_physics) _physics->Remove(*this);
}

// The flag marks this body, and the edit counter tells the world that something is out of date
// even if no transform has moved.
void Rigidbody::MarkRebuild() {
    _needsRebuild = true;
    PhysicsWorld::NoteEdit();
}

void Rigidbody::SetMass(float value) {
    if (!std::isfinite(value) || value <= 0) {
        Log::Error("Rigidbody on {0}: mass must be above 0, got {1}; kept {2}", name(), value, _mass);
        return;
    }
    // A finite mass outside the limits is pulled in without a message: 1e12 becomes 1e9.
    _mass = std::clamp(value, kMinMass, kMaxMass);
    MarkRebuild();
}
void Rigidbody::SetDrag(float value) {
    _drag = CleanNonNegative(value, "drag", name());
    // No real step has length -1, so the damping computed earlier no longer counts as current.
    _dampingStep = -1;
}
void Rigidbody::SetAngularDrag(float value) {
    _angularDrag = CleanNonNegative(value, "angularDrag", name());
    _dampingStep = -1;
}
void Rigidbody::SetUseGravity(bool value) {
    if (_useGravity == value) return;
    _useGravity = value;
    MarkRebuild();
}
void Rigidbody::SetIsKinematic(bool value) {
    if (_isKinematic == value) return;
    _isKinematic = value;
    MarkRebuild();
    // The object's colliders change their kind with the body.
    for (auto* c : gameObject().GetComponentsInChildren<Collider>(true)) c->_needsRebuild = true;
}

Vector3 Rigidbody::velocity() const {
    if (_rb) return FromBt(_rb->getLinearVelocity());
    return _pendingVelocity;
}
void Rigidbody::SetVelocity(Vector3 v) {
    if (!v.IsFinite()) {
        Log::Error("Rigidbody on {0}: velocity is not a number, kept", name());
        return;
    }
    _pendingVelocity = v;
    if (_rb) {
        _rb->setLinearVelocity(ToBt(v));
        // Bullet does not move a sleeping body, so without this the new velocity would have no
        // effect until something woke it.
        _rb->activate(true);
    }
}
Vector3 Rigidbody::angularVelocity() const {
    if (_rb) return FromBt(_rb->getAngularVelocity());
    return _pendingAngular;
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
    if (!w.IsFinite()) {
        Log::Error("Rigidbody on {0}: angular velocity is not a number, kept", name());
        return;
    }
    _pendingAngular = w;
    if (_rb) {
        _rb->setAngularVelocity(ToBt(w));
        _rb->activate(true);
    }
}

// Force and Acceleration add up in the pending force, while Impulse and VelocityChange alter the
// velocity at once. With mass 2 and a force of 10, Acceleration adds 20 to the pending force and
// Impulse adds 5 to the velocity.
void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    if (!force.IsFinite()) {
        Log::Error("Rigidbody on {0}: force is not a number, ignored", name());
        return;
    }
    if (_isKinematic) return;
    switch (mode) {
        case ForceMode::Force: _pendingForce += force; break;
        case ForceMode::Acceleration: _pendingForce += force * _mass; break;
        case ForceMode::Impulse: SetVelocity(velocity() + force / _mass); break;
        case ForceMode::VelocityChange: SetVelocity(velocity() + force); break;
    }
    if (_rb) _rb->activate(true);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
    if (!torque.IsFinite()) {
        Log::Error("Rigidbody on {0}: torque is not a number, ignored", name());
        return;
    }
    if (_isKinematic) return;
    // Without a Bullet body there is no inertia to ask for, so one over the mass serves on each
    // axis.
    Vector3 invInertia = _rb ? FromBt(_rb->getInvInertiaDiagLocal()) : Vector3::one() / _mass;
    switch (mode) {
        case ForceMode::Force: _pendingTorque += torque; break;
        case ForceMode::Acceleration: _pendingTorque += torque * _mass; break;
        case ForceMode::Impulse: SetAngularVelocity(angularVelocity() + Vector3::Scale(torque, invInertia)); break;
        case ForceMode::VelocityChange: SetAngularVelocity(angularVelocity() + torque); break;
    }
    if (_rb) _rb->activate(true);
}

void Rigidbody::AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !position.IsFinite() || !std::isfinite(radius) || !std::isfinite(upwardsModifier)) {
        Log::Error("Rigidbody on {0}: explosion with a value that is not a number, ignored", name());
        return;
    }
    Vector3 centre = transform().position() + transform().rotation() * _centerOffset;
    float distance = Vector3::Distance(centre, position);
    if (radius > 0 && distance > radius) return;
    // The modifier shifts only the direction; distance and falloff use the real point. A centre
    // exactly on the lowered point gives no direction, so the push goes up.
    Vector3 dir = (centre - (position - Vector3{0, upwardsModifier, 0})).normalized();
    if (dir == Vector3::zero()) dir = Vector3::up();
    // With force 100, radius 10 and distance 4 the falloff is 0.6, giving 60. A radius of 0 or
    // less means full force at any distance.
    float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
    AddForce(dir * (force * falloff), mode);
}

void Rigidbody::MovePosition(Vector3 p) {
    if (!p.IsFinite()) {
        Log::Error("Rigidbody on {0}: position is not a number, ignored", name());
        return;
    }
    _targetPosition = p;
}
void Rigidbody::MoveRotation(Quaternion q) {
    if (!q.IsFinite()) {
        Log::Error("Rigidbody on {0}: rotation is not a number, ignored", name());
        return;
    }
    _targetRotation = q.normalized();
}

Vector3 Rigidbody::position() const { return transform().position(); }
Quaternion Rigidbody::rotation() const { return transform().rotation(); }

// False while there is no Bullet body, and for kinematic ones whatever their activity state.
bool Rigidbody::IsSleeping() const { return _rb && !_isKinematic && !_rb->isActive(); }
void Rigidbody::WakeUp() {
    if (_rb) _rb->activate(true);
}

void Rigidbody::Fields(FieldVisitor& v) {
    v("mass", _mass);
    v("drag", _drag);
    v("angularDrag", _angularDrag);
    v("useGravity", _useGravity);
    v("isKinematic", _isKinematic);
    // Reading writes the members directly, past the setters, so the limits are applied here too. A
    // bad mass becomes 1, as the earlier value is already overwritten.
    if (v.mode() == FieldVisitor::Mode::Read) {
        if (!std::isfinite(_mass) || _mass <= 0) {
            Log::Error("Rigidbody on {0}: mass must be above 0, got {1}; using 1", name(), _mass);
            _mass = 1;
        }
        _mass = std::clamp(_mass, kMinMass, kMaxMass);
        _drag = CleanNonNegative(_drag, "drag", name());
        _angularDrag = CleanNonNegative(_angularDrag, "angularDrag", name());
    }
}

void Rigidbody::OnEnable() {
    _needsRebuild = true;
    PhysicsWorld::Of(world()).Add(*this);
}

void Rigidbody::OnDisable() {
    if (_physics) _physics->Remove(*this);
}

}  // namespace brisko
