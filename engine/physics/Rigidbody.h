// A simulated body on an object. It takes its shape from the first collider on the same
// object (a solid one before a trigger); further colliders there follow the object.
#pragma once

#include <memory>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class btRigidBody;
class btEmptyShape;

namespace brisko {

class Collider;
class PhysicsWorld;

enum class ForceMode {
    Force,           // mass-dependent, spread over the step (newtons)
    Acceleration,    // mass-independent, spread over the step
    Impulse,         // mass-dependent, at once
    VelocityChange,  // mass-independent, at once
};

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return _mass; }
    void SetMass(float value);
    /// Linear drag: each step the velocity loses the fraction drag × step (see docs/physics.md).
    float drag() const { return _drag; }
    void SetDrag(float value);
    float angularDrag() const { return _angularDrag; }
    void SetAngularDrag(float value);
    bool useGravity() const { return _useGravity; }
    void SetUseGravity(bool value);
    bool isKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool value);

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    /// Radians per second.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    /// A push away from a point, weaker with distance, none beyond the radius (0: no limit).
    /// upwardsModifier lowers the point for the direction, so the push lifts more.
    void AddExplosionForce(float force, Vector3 position, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);
    /// Kinematic bodies reach the pose during the next step, pushing what is in the way;
    /// a simulated body is placed there.
    void MovePosition(Vector3 position);
    void MoveRotation(Quaternion rotation);

    Vector3 position() const;
    Quaternion rotation() const;
    /// Simulated and not sleeping.
    bool IsSleeping() const;
    void WakeUp();

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class Collider;
    void MarkRebuild();

    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;

    PhysicsWorld* _physics = nullptr;
    std::unique_ptr<btRigidBody> _rb;
    std::unique_ptr<btEmptyShape> _emptyShape;
    Collider* _primary = nullptr;
    Vector3 _centerOffset{};  // primary collider's centre from the object's origin, local and scaled
    std::optional<Vector3> _targetPosition;
    std::optional<Quaternion> _targetRotation;
    Vector3 _pendingVelocity{};
    Vector3 _pendingAngular{};
    Vector3 _pendingForce{};
    Vector3 _pendingTorque{};
    uint64_t _syncedVersion = ~uint64_t(0);
    float _dampingStep = -1;  // step length the damping was computed for
    bool _needsRebuild = true;
    bool _inBullet = false;
};

}  // namespace brisko
