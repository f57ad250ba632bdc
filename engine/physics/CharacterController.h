// The capsule mover: an upright capsule moved only by Move(displacement), which sweeps it
// through the world and slides it along what it meets, climbs low ledges and keeps to
// walkable slopes. It is a collider (solid for rays and for other bodies) and raises
// trigger events. The algorithm is described in docs/physics.md.
#pragma once

#include <vector>

#include "engine/physics/Collider.h"

namespace brisko {

class CharacterController;

enum class CollisionFlags : int { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return static_cast<CollisionFlags>(static_cast<int>(a) & static_cast<int>(b));
}
inline CollisionFlags& operator|=(CollisionFlags& a, CollisionFlags b) { return a = a | b; }
constexpr bool Any(CollisionFlags f) { return f != CollisionFlags::None; }

/// One contact of a Move.
struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Vector3 point;
    Vector3 normal;
    Vector3 moveDirection;
    float moveLength = 0;
};

/// Implemented by components that want the contacts of the mover on their object.
class ControllerColliderHitListener {
public:
    virtual ~ControllerColliderHitListener() = default;
    virtual void OnControllerColliderHit(const ControllerColliderHit& hit) = 0;
};

class CharacterController : public Collider {
public:
    float height() const { return _height; }
    void SetHeight(float value);
    float radius() const { return _radius; }
    void SetRadius(float value);
    // center(): the capsule's centre from the object's position, in world axes (the
    // capsule stays upright and ignores the object's rotation and scale).
    float skinWidth() const { return _skinWidth; }
    void SetSkinWidth(float value);
    float stepOffset() const { return _stepOffset; }
    void SetStepOffset(float value);
    /// Degrees: steeper ground is slid down, not stood on.
    float slopeLimit() const { return _slopeLimit; }
    void SetSlopeLimit(float value);
    float minMoveDistance() const { return _minMoveDistance; }
    void SetMinMoveDistance(float value) { _minMoveDistance = value; }

    /// Sweeps and slides the capsule by the displacement; returns where it touched.
    CollisionFlags Move(Vector3 displacement);
    /// Touched ground during the last Move.
    bool isGrounded() const { return _isGrounded; }
    CollisionFlags collisionFlags() const { return _flags; }
    /// Displacement of the last Move over the frame time.
    Vector3 velocity() const { return _velocity; }

    void Fields(FieldVisitor& v) override;

protected:
    std::unique_ptr<btCollisionShape> BuildShape(Vector3 absScale) override;
    bool ContainsLocal(Vector3 p, Vector3 absScale) const override;
    void WorldPose(Vector3& origin, Quaternion& rotation) const override;
    bool UsesScale() const override { return false; }

private:
    struct Sweep;
    Sweep Cast(Vector3 from, Vector3 dir, float length);
    Vector3 Depenetrate(Vector3 pos);
    void PlaceObject(Vector3 pos);
    void Slide(Vector3& pos, Vector3 motion, bool downward, CollisionFlags& flags);
    float SkinOrMinimum() const;

    float _height = 2.0f;
    float _radius = 0.5f;
    float _skinWidth = 0.08f;
    float _stepOffset = 0.3f;
    float _slopeLimit = 45.0f;
    float _minMoveDistance = 0.0f;

    bool _isGrounded = false;
    CollisionFlags _flags = CollisionFlags::None;
    Vector3 _velocity{};
    std::vector<ControllerColliderHit> _hits;
};

}  // namespace brisko
