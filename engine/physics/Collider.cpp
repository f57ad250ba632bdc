/*
 * Holds the data common to all colliders and tells the physics world when they go stale. The
 * setters do not touch Bullet: they set flags, call PhysicsWorld::NoteEdit and mark the rigid body
 * that carries the shape, if there is one. Enabling adds the collider to the physics world;
 * disabling or destroying it takes it out.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace brisko {

Collider::Collider() { SkipFrameHooks(); }

Collider::~Collider() {
    if (_physics) _physics->Remove(*this);
}

void Collider::SetIsTrigger(bool value) {
    if (_isTrigger == value) return;
    _isTrigger = value;
    _needsRebuild = true;
    PhysicsWorld::NoteEdit();
    if (_body) _body->MarkRebuild();
}

void Collider::SetCenter(Vector3 value) {
    if (!value.IsFinite()) return;
    _center = value;
    // A version no transform is expected to reach, so the pose counts as out of date although the
    // transform has not changed.
    _syncedVersion = ~uint64_t(0);
    PhysicsWorld::NoteEdit();
    if (_body) _body->MarkRebuild();
}

void Collider::MarkShapeDirty() {
    _shapeDirty = true;
    _needsRebuild = true;
    PhysicsWorld::NoteEdit();
    if (_body) _body->MarkRebuild();
}

// Searches from this object up through its parents; a body that is not running is passed over and
// the search goes on.
Rigidbody* Collider::attachedRigidbody() const {
    for (const GameObject* go = &gameObject(); go; go = go->transform().parent() ? &go->transform().parent()->gameObject() : nullptr)
        if (auto* rb = go->GetComponent<Rigidbody>(); rb && rb->isActiveAndEnabled()) return rb;
    return nullptr;
}

bool Collider::ContainsPoint(Vector3 worldPoint) const {
    Vector3 origin;
    Quaternion rotation;
    WorldPose(origin, rotation);
    // Undoes position and rotation but not scale, so the point stays in world units and the scale
    // goes to ContainsLocal separately, without its sign.
    Vector3 local = Quaternion::Inverse(rotation) * (worldPoint - origin);
    Vector3 s = transform().lossyScale();
    return ContainsLocal(local, UsesScale() ? Vector3{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)} : Vector3::one());
}

void Collider::WorldPose(Vector3& origin, Quaternion& rotation) const {
    origin = transform().TransformPoint(_center);
    rotation = transform().rotation();
}

btCollisionObject* Collider::collisionObject() const {
    if (_object) return _object.get();
    // A body's Bullet object stands for one collider only, its primary; any others it carries get
    // null.
    if (_body && _body->_primary == this) return _body->_rb.get();
    return nullptr;
}

Collider* Collider::Of(const btCollisionObject* object) {
    if (!object) return nullptr;
    // Every user pointer in this world must be null or a ColliderLink, as the cast cannot check
    // it.
    auto* link = static_cast<ColliderLink*>(object->getUserPointer());
    return link ? link->collider : nullptr;
}

void Collider::Fields(FieldVisitor& v) {
    v("isTrigger", _isTrigger);
    v("center", _center);
}

void Collider::OnEnable() {
    _link = {this, &gameObject()};
    _needsRebuild = true;
    PhysicsWorld::Of(world()).Add(*this);
}

void Collider::OnDisable() {
    if (_physics) _physics->Remove(*this);
}

}  // namespace brisko
