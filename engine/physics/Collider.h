// Collision shapes on objects: the common part of box, sphere, capsule, mesh colliders and
// the capsule mover. A collider takes part in physics while it is enabled and its object
// is active; a disabled one leaves its triggers at once and blocks nothing.
#pragma once

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

class btCollisionObject;
class btCollisionShape;

namespace brisko {

class Collider;
class PhysicsWorld;
class Rigidbody;
class Transform;

/// Carried by every Bullet object as its user pointer: who owns it.
struct ColliderLink {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool isTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool value);
    /// Centre of the shape in the object's local space.
    Vector3 center() const { return _center; }
    void SetCenter(Vector3 value);

    /// The rigid body on this collider's object, if any is running.
    Rigidbody* attachedRigidbody() const;
    /// Whether a world point lies inside the solid shape (meshes: never).
    bool ContainsPoint(Vector3 worldPoint) const;

    void Fields(FieldVisitor& v) override;

    /// The Bullet object that stands for this collider while it is in the physics world.
    btCollisionObject* collisionObject() const;
    /// The collider a Bullet object stands for, or null.
    static Collider* Of(const btCollisionObject* object);

protected:
    void OnEnable() override;
    void OnDisable() override;

    /// The Bullet shape for this scale of the object; null when the data make no shape.
    virtual std::unique_ptr<btCollisionShape> BuildShape(Vector3 absScale) = 0;
    /// Point p, relative to the shape's centre in unrotated world units, lies inside.
    virtual bool ContainsLocal(Vector3 p, Vector3 absScale) const = 0;
    /// World pose of the shape's centre.
    virtual void WorldPose(Vector3& origin, Quaternion& rotation) const;
    /// Whether the shape follows the object's scale.
    virtual bool UsesScale() const { return true; }
    /// Shape data changed: rebuilt before the next step or query.
    void MarkShapeDirty();

private:
    friend class PhysicsWorld;
    friend class Rigidbody;
    friend class CharacterController;
    friend class BodyAwareDispatcher;
    friend struct TriggerCandidates;

    bool _isTrigger = false;
    Vector3 _center{};

    // Physics world state.
    PhysicsWorld* _physics = nullptr;
    std::unique_ptr<btCollisionShape> _shape;
    std::unique_ptr<btCollisionObject> _object;  // null while a rigid body carries the shape
    ColliderLink _link;
    Rigidbody* _body = nullptr;
    Vector3 _shapeScale{1, 1, 1};
    uint64_t _syncedVersion = ~uint64_t(0);
    size_t _index = 0;  // in the physics world's list
    Transform* _transform = nullptr;
    bool _needsRebuild = true;
    bool _shapeDirty = true;
    bool _inBullet = false;
    bool _sensing = false;  // raises trigger events (mover or rigid body collider)
};

}  // namespace brisko
