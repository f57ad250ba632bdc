/*
 * Keeps a Bullet world in step with the scene's colliders and rigid bodies, runs it, and turns
 * touching pairs into enter and exit callbacks. Add only registers a member and marks it;
 * SyncTransforms builds the Bullet objects later, bodies before colliders. PhysicsStep syncs,
 * applies queued targets and forces, steps, writes poses back, then compares the touching pairs
 * with those of the step before and queues events for Dispatch. Between steps, SyncForQuery brings
 * Bullet up to date. Version numbers and rebuild flags on the members decide what has to be
 * redone.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace brisko {

namespace {

// Shapes are built from sizes without sign, and _shapeScale is compared in the same form: scales
// (-2, 1, 1) and (2, 1, 1) share one shape.
Vector3 AbsScale(const Transform& t) {
    Vector3 s = t.lossyScale();
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// Calls fn on every running component of the object; components removed meanwhile are skipped.
template <class F>
void Deliver(GameObject& go, F&& fn) {
    // The list is copied because a callback may add or remove components, which would upset a walk
    // over components() itself. A component added during delivery is not called.
    std::vector<std::shared_ptr<Object::Handle>> handles;
    handles.reserve(go.components().size());
    for (auto& c : go.components()) handles.push_back(c->handle());
    for (auto& h : handles) {
        if (!IsAlive(h)) continue;
        auto* c = static_cast<Component*>(h->target);
        if (c->isActiveAndEnabled()) fn(*c);
    }
}

}  // namespace

bool BodyAwareDispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    Collider* ca = Collider::Of(a);
    Collider* cb = Collider::Of(b);
    // The null check matters: two colliders without a body would otherwise compare as equal and
    // never collide.
    if (ca && cb && ca->_body && ca->_body == cb->_body) return false;
    return btCollisionDispatcher::needsCollision(a, b);
}

PhysicsWorld::PhysicsWorld(World& world) : _world(world), _impl(std::make_unique<Impl>()) {
    _impl->world.setGravity(ToBt(_gravity));
    // Static objects are moved by us, with their bounds updated at that moment.
    _impl->world.setForceUpdateAllAabbs(false);
}

// Takes everything out while _impl still exists, and clears the back pointers so that members
// which outlive this world do not point at freed memory.
PhysicsWorld::~PhysicsWorld() {
    for (auto* c : _colliders) {
        RemoveFromBullet(*c);
        c->_physics = nullptr;
        c->_body = nullptr;
    }
    for (auto* rb : _bodies) {
        RemoveFromBullet(*rb);
        rb->_physics = nullptr;
        rb->_primary = nullptr;
    }
}

PhysicsWorld& PhysicsWorld::Of(World& world) {
    if (auto* pw = Find(world)) return *pw;
    return *world.AddSystem(std::make_unique<PhysicsWorld>(world));
}

void PhysicsWorld::SetGravity(Vector3 g) {
    if (!g.IsFinite()) {
        Log::Error("Physics: gravity is not a number, kept");
        return;
    }
    _gravity = g;
    _impl->world.setGravity(ToBt(g));
}

// --- membership --------------------------------------------------------------------

void PhysicsWorld::Add(Collider& c) {
    // A repeated Add changes nothing. No Bullet object is made here; the flag set below leaves
    // that to the next SyncTransforms.
    if (c._physics == this) return;
    NoteEdit();
    c._physics = this;
    c._needsRebuild = true;
    c._syncedVersion = ~uint64_t(0);
    // The slot is remembered so that Remove can find the collider without a search.
    c._index = _colliders.size();
    c._transform = &c.transform();
    _colliders.push_back(&c);
    // The newcomer may be a better primary for the body on its object, so the body chooses again.
    if (auto* rb = c.gameObject().GetComponent<Rigidbody>(); rb && rb->_physics == this) rb->MarkRebuild();
}

void PhysicsWorld::Remove(Collider& c) {
    if (c._physics != this) return;
    NoteEdit();
    if (Rigidbody* rb = c._body; rb && rb->_primary == &c) {
        // The body carries this collider's shape: take it out before the shape goes.
        RemoveFromBullet(*rb);
        rb->_primary = nullptr;
        rb->MarkRebuild();
    }
    RemoveFromBullet(c);
    // The Bullet object holds a plain pointer to the shape, so it has to go before the shape does.
    c._object.reset();
    c._shape.reset();
    c._shapeDirty = true;
    c._body = nullptr;
    c._sensing = false;
    c._physics = nullptr;
    // _sensors holds plain pointers, so it must be refilled before it is used again.
    _sensorsDirty = true;
    // Swap-remove: scenes unload thousands of colliders.
    if (c._index < _colliders.size() && _colliders[c._index] == &c) {
        // The last entry takes the free slot and learns its new index: removing slot 1 of 4 moves
        // the one from slot 3 there. The order of _colliders is therefore not stable.
        _colliders[c._index] = _colliders.back();
        _colliders[c._index]->_index = c._index;
        _colliders.pop_back();
    }
    // Comes last because it can run exit callbacks, and these find the collider already out of the
    // list.
    DropPairsOf(c);
}

void PhysicsWorld::Add(Rigidbody& rb) {
    if (rb._physics == this) return;
    NoteEdit();
    rb._physics = this;
    rb._needsRebuild = true;
    rb._syncedVersion = ~uint64_t(0);
    _bodies.push_back(&rb);
    // Colliders at or below this object may have stood alone or followed a body higher up; a
    // rebuild makes them look for their body again.
    for (auto* c : rb.gameObject().GetComponentsInChildren<Collider>(true)) c->_needsRebuild = true;
}

void PhysicsWorld::Remove(Rigidbody& rb) {
    if (rb._physics != this) return;
    NoteEdit();
    // Saves the motion before the Bullet body goes. RebuildBody starts from these values, so a
    // body that is removed and added again keeps its speed.
    if (rb._rb) {
        rb._pendingVelocity = FromBt(rb._rb->getLinearVelocity());
        rb._pendingAngular = FromBt(rb._rb->getAngularVelocity());
    }
    RemoveFromBullet(rb);
    rb._rb.reset();
    // Colliders that followed this body lose it and get an object of their own at the next sync,
    // static unless another body above carries them.
    for (auto* c : _colliders)
        if (c->_body == &rb) {
            c->_body = nullptr;
            c->_needsRebuild = true;
        }
    rb._primary = nullptr;
    rb._physics = nullptr;
    std::erase(_bodies, &rb);
    _sensorsDirty = true;
}

// Only takes the object out of the world; freeing it is left to the caller. The flag makes a
// second call harmless.
void PhysicsWorld::RemoveFromBullet(Collider& c) {
    if (c._inBullet && c._object) _impl->world.removeCollisionObject(c._object.get());
    c._inBullet = false;
}

void PhysicsWorld::RemoveFromBullet(Rigidbody& rb) {
    if (rb._inBullet && rb._rb) _impl->world.removeRigidBody(rb._rb.get());
    rb._inBullet = false;
}

// --- building Bullet objects ---------------------------------------------------------

void PhysicsWorld::RebuildBody(Rigidbody& rb) {
    _sensorsDirty = true;
    // Velocity survives a rebuild: it comes from the old Bullet body if there is one, else from
    // the pending values.
    Vector3 v = rb._pendingVelocity, w = rb._pendingAngular;
    if (rb._rb) {
        v = FromBt(rb._rb->getLinearVelocity());
        w = FromBt(rb._rb->getAngularVelocity());
    }
    RemoveFromBullet(rb);
    rb._rb.reset();

    // The shape comes from the first running collider, a solid one before a trigger.
    Collider* primary = nullptr;
    // A character controller is passed over, as RebuildCollider gives it its own object. With a
    // trigger, a box and a sphere in that order, the box replaces the trigger and the sphere does
    // not replace the box.
    for (auto* c : rb.gameObject().GetComponents<Collider>()) {
        if (c->_physics != this || dynamic_cast<CharacterController*>(c)) continue;
        if (!primary || (primary->isTrigger() && !c->isTrigger())) primary = c;
    }
    // A collider that loses the role had no object of its own while the body stood for it, so it
    // needs one now.
    if (rb._primary && rb._primary != primary) rb._primary->_needsRebuild = true;
    rb._primary = primary;

    Transform& t = rb.transform();
    Vector3 scale = AbsScale(t);
    btCollisionShape* shape = nullptr;
    rb._centerOffset = Vector3::zero();
    if (primary) {
        // The body itself represents its primary collider; a separate object would put the same
        // shape in the world twice.
        RemoveFromBullet(*primary);
        primary->_object.reset();
        if (primary->_shapeDirty || !primary->_shape || !(primary->_shapeScale == scale)) {
            primary->_shape = primary->BuildShape(scale);
            primary->_shapeScale = scale;
            primary->_shapeDirty = false;
        }
        primary->_body = &rb;
        primary->_sensing = true;
        primary->_needsRebuild = false;
        primary->_syncedVersion = t.version();
        shape = primary->_shape.get();
        // The Bullet body sits at the collider's centre, not at the transform's origin. A centre
        // of (0, 1, 0) at scale 2 gives an offset of (0, 2, 0), which is turned and added when a
        // pose goes to Bullet and subtracted in WriteBack. The signed scale keeps the centre on
        // the right side of a mirrored object.
        rb._centerOffset = Vector3::Scale(primary->center(), t.lossyScale());
    }
    if (!shape) {
        // Bullet needs some shape even for a body without a collider, which can still fall and be
        // moved.
        if (!rb._emptyShape) rb._emptyShape = std::make_unique<btEmptyShape>();
        shape = rb._emptyShape.get();
    }

    // Bullet takes a mass of 0 to mean that forces do not move the body.
    const float mass = rb._isKinematic ? 0.0f : rb._mass;
    btVector3 inertia(0, 0, 0);
    // An empty shape cannot compute inertia. Left at zero it would keep the body from turning
    // under torque, so the next line puts the mass on each axis instead.
    if (mass > 0 && shape != rb._emptyShape.get()) shape->calculateLocalInertia(mass, inertia);
    if (mass > 0 && inertia.isZero()) inertia.setValue(mass, mass, mass);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_friction = 0.6f;
    rb._rb = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *rb._rb;
    Quaternion rot = t.rotation();
    btTransform pose = ToBt(t.position() + rot * rb._centerOffset, rot);
    body.setWorldTransform(pose);
    body.setInterpolationWorldTransform(pose);
    body.setUserPointer(primary ? &primary->_link : nullptr);

    int flags = body.getCollisionFlags();
    if (rb._isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (primary && primary->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body.setCollisionFlags(flags);
    // Bullet derives no velocity for a kinematic body that sleeps, so this one is kept awake.
    if (rb._isKinematic) body.setActivationState(DISABLE_DEACTIVATION);
    if (!rb._useGravity) {
        // The flag has to be set before addRigidBody, which would otherwise give the body the
        // world's gravity again.
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setSleepingThresholds(0.05f, 0.05f);
    if (primary && shape) {
        btVector3 c;
        btScalar r;
        // With a bounding radius of 0.1, the sweep starts once the body moves more than 0.05 in a
        // step, and it uses a sphere of 0.04.
        shape->getBoundingSphere(c, r);
        // Fast small bodies (shots) sweep instead of passing through thin walls.
        body.setCcdMotionThreshold(r * 0.5f);
        body.setCcdSweptSphereRadius(r * 0.4f);
    }
    if (!rb._isKinematic) {
        body.setLinearVelocity(ToBt(v));
        body.setAngularVelocity(ToBt(w));
    }
    int group = rb._isKinematic ? kGroupKinematic : kGroupDynamic;
    // Bullet keeps a pair only when each side's mask contains the other's group, so kinematic
    // bodies meet dynamic ones and nothing else. A trigger's mask of 0 gives no pairs at all;
    // UpdateTriggers looks for those itself.
    int mask = rb._isKinematic ? kGroupDynamic : (kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupMover);
    if (primary && primary->isTrigger()) mask = 0;
    _impl->world.addRigidBody(&body, group, mask);
    rb._inBullet = true;
    rb._needsRebuild = false;
    // No valid step has this length, so the next PhysicsStep sets the damping of the new Bullet
    // body.
    rb._dampingStep = -1;
    rb._syncedVersion = t.version();

    // The object's other colliders, and its children's, follow the body.
    for (auto* c : rb.gameObject().GetComponentsInChildren<Collider>(true))
        if (c != primary && c->_physics == this && c->_body != &rb) c->_needsRebuild = true;
}

void PhysicsWorld::RebuildCollider(Collider& c) {
    _sensorsDirty = true;
    // Cleared ahead of the early return; a primary collider left marked would force a rebuild pass
    // in every sync.
    c._needsRebuild = false;
    if (c._body && c._body->_primary == &c) return;  // the body owns it
    RemoveFromBullet(c);
    c._object.reset();
    Transform& t = c.transform();
    Vector3 scale = c.UsesScale() ? AbsScale(t) : Vector3::one();
    if (c._shapeDirty || !c._shape || !(c._shapeScale == scale)) {
        c._shape = c.BuildShape(scale);
        c._shapeScale = scale;
        c._shapeDirty = false;
    }
    c._syncedVersion = t.version();
    // A body on this object or above carries the collider along.
    auto* rb = c.gameObject().GetComponentInParent<Rigidbody>();
    // A body that is not registered with this world does not carry the collider.
    c._body = rb && rb->_physics == this ? rb : nullptr;
    const bool mover = dynamic_cast<CharacterController*>(&c) != nullptr;
    // Only colliders that can move look for triggers, so a static collider resting inside one
    // raises nothing.
    c._sensing = mover || c._body;
    // Without a shape the collider stays registered but has no Bullet object.
    if (!c._shape) return;

    c._object = std::make_unique<btCollisionObject>();
    btCollisionObject& obj = *c._object;
    obj.setCollisionShape(c._shape.get());
    obj.setUserPointer(&c._link);
    int flags = (mover || c._body) ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj.setCollisionFlags(flags);
    obj.setFriction(0.6f);
    // Bounds of these objects are updated when we move them, never by the step.
    obj.setActivationState(ISLAND_SLEEPING);
    Vector3 origin;
    Quaternion rot;
    c.WorldPose(origin, rot);
    obj.setWorldTransform(ToBt(origin, rot));
    obj.setInterpolationWorldTransform(obj.getWorldTransform());
    // The order of the tests matters: being a trigger outranks being a mover, and that outranks
    // following a body.
    int group = c.isTrigger() ? kGroupTrigger : mover ? kGroupMover : c._body ? kGroupKinematic : kGroupStatic;
    int mask = c.isTrigger() ? 0 : kGroupDynamic;
    _impl->world.addCollisionObject(&obj, group, mask);
    c._inBullet = true;
}

// --- keeping in step ---------------------------------------------------------------

void PhysicsWorld::PushPose(Collider& c) {
    // Noted even when there is no object to move. A primary collider has none, as its body brings
    // the pose, and would otherwise count as moved in every sync.
    c._syncedVersion = c._transform->version();
    if (!c._object || !c._inBullet) return;
    Vector3 origin;
    Quaternion rot;
    c.WorldPose(origin, rot);
    btTransform pose = ToBt(origin, rot);
    c._object->setWorldTransform(pose);
    c._object->setInterpolationWorldTransform(pose);
    // The world does not refresh all bounds by itself, so without this the broadphase would go on
    // using the old place.
    _impl->world.updateSingleAabb(c._object.get());
}

void PhysicsWorld::PushPose(Rigidbody& rb, float) {
    Transform& t = rb.transform();
    rb._syncedVersion = t.version();
    if (!rb._rb || !rb._inBullet) return;
    Quaternion rot = t.rotation();
    btTransform pose = ToBt(t.position() + rot * rb._centerOffset, rot);
    rb._rb->setWorldTransform(pose);
    // With both poses equal Bullet sees a placement and not a motion, so a kinematic body gets no
    // velocity from it.
    rb._rb->setInterpolationWorldTransform(pose);
    // A sleeping body would otherwise stay where it was put, even in mid-air.
    rb._rb->activate(true);
    _impl->world.updateSingleAabb(rb._rb.get());
}

// Finds what changed, rebuilds it, then pushes moved bodies. Bodies are rebuilt before colliders
// because RebuildBody claims its primary collider and marks the others that have to follow it.
void PhysicsWorld::SyncTransforms() {
    // One pass over all colliders: moved ones are pushed, rescaled ones get a new shape.
    bool rebuild = false;
    for (auto* c : _colliders) {
        if (c->_needsRebuild) {
            rebuild = true;
            continue;
        }
        if (c->_transform->version() == c->_syncedVersion) continue;
        // The scale is built into the shape, so a new scale cannot be handled by pushing a pose.
        if (c->UsesScale() && !(AbsScale(*c->_transform) == c->_shapeScale)) {
            c->MarkShapeDirty();
            rebuild = true;
        } else {
            PushPose(*c);
        }
    }
    for (auto* rb : _bodies)
        if (rb->_needsRebuild) {
            RebuildBody(*rb);
            rebuild = true;
        }
    if (rebuild) {
        for (auto* c : _colliders)
            if (c->_needsRebuild) RebuildCollider(*c);
        _sensorsDirty = true;
    }
    // Bodies rebuilt above have already noted the current version and are passed over here.
    for (auto* rb : _bodies)
        if (rb->transform().version() != rb->_syncedVersion) PushPose(*rb, 0);
    _syncedChanges = Transform::changeCount();
    _syncedEdits = s_edits;
}

// Two counters stand in for a walk over all members. The transform count is shared by every world,
// so a change elsewhere can cause a sync here that finds nothing to do.
bool PhysicsWorld::InSync() const { return Transform::changeCount() == _syncedChanges && s_edits == _syncedEdits; }

void PhysicsWorld::SyncForQuery() {
    if (!InSync()) SyncTransforms();
}

// Writes only what the step may have moved: a kinematic body that had a target, or a dynamic one
// that is awake. Any other transform is left untouched and keeps its version.
void PhysicsWorld::WriteBack(Rigidbody& rb) {
    if (!rb._rb || !rb._inBullet) return;
    Transform& t = rb.transform();
    if (rb._isKinematic) {
        if (rb._targetPosition || rb._targetRotation) {
            const btTransform& pose = rb._rb->getWorldTransform();
            Quaternion rot = FromBt(pose.getRotation());
            // Undoes the centre offset: a body at height 3 with an offset of 2 and no rotation
            // puts the transform at height 1.
            t.SetPositionAndRotation(FromBt(pose.getOrigin()) - rot * rb._centerOffset, rot);
        }
    } else if (rb._rb->isActive()) {
        const btTransform& pose = rb._rb->getWorldTransform();
        Quaternion rot = FromBt(pose.getRotation()).normalized();
        t.SetPositionAndRotation(FromBt(pose.getOrigin()) - rot * rb._centerOffset, rot);
    }
    rb._targetPosition.reset();
    rb._targetRotation.reset();
    // Notes the version made by our own write. Otherwise the next sync would push the pose
    // straight back and wake the body each time.
    rb._syncedVersion = t.version();
}

// --- the step ----------------------------------------------------------------------

void PhysicsWorld::PhysicsStep(World&, float dt) {
    // Written this way round so that a step which is not a number is refused too; the damping
    // below divides by dt.
    if (!(dt > 0)) return;
    SyncTransforms();
    for (auto* rb : _bodies) {
        if (!rb->_rb || !rb->_inBullet) continue;
        btRigidBody& body = *rb->_rb;
        if (rb->_dampingStep != dt) {
            // Bullet scales velocity by (1 - damping)^dt each step; drag asks for 1 - drag × dt.
            auto damping = [dt](float drag) {
                // A drag of 2 at a step of 0.02 keeps 0.96 of the speed. The damping becomes 1 -
                // 0.96^50, about 0.87, and Bullet's power of 0.02 turns that back into 0.96. At a
                // drag of 50 or more nothing is kept.
                float keep = 1.0f - drag * dt;
                return keep <= 0 ? 1.0f : 1.0f - std::pow(keep, 1.0f / dt);
            };
            body.setDamping(damping(rb->_drag), damping(rb->_angularDrag));
            rb->_dampingStep = dt;
        }
        if (rb->_targetPosition || rb->_targetRotation) {
            btTransform pose = body.getWorldTransform();
            // With only one target set, the other half comes from the current pose. A rotation
            // alone turns about the transform's origin and not the collider's centre: the offset
            // is taken off with the old rotation and put back with the new one. An offset of (0,
            // 2, 0) turned by 90 degrees about z becomes (-2, 0, 0).
            Quaternion rot = rb->_targetRotation ? *rb->_targetRotation : FromBt(pose.getRotation());
            Vector3 origin = rb->_targetPosition ? *rb->_targetPosition + rot * rb->_centerOffset
                                                 : FromBt(pose.getOrigin()) - FromBt(pose.getRotation()) * rb->_centerOffset +
                                                       rot * rb->_centerOffset;
            body.setWorldTransform(ToBt(origin, rot));
            // A kinematic body gets its velocity from the move over the step; others are placed.
            if (!rb->_isKinematic) body.setInterpolationWorldTransform(body.getWorldTransform());
            _impl->world.updateSingleAabb(&body);
            body.activate(true);
        }
        if (!rb->_isKinematic) {
            if (!(rb->_pendingForce == Vector3::zero())) body.applyCentralForce(ToBt(rb->_pendingForce));
            if (!(rb->_pendingTorque == Vector3::zero())) body.applyTorque(ToBt(rb->_pendingTorque));
        }
        // Forces count for one step only, and a kinematic body drops them unused.
        rb->_pendingForce = rb->_pendingTorque = Vector3::zero();
    }
    // With 0 sub-steps Bullet takes exactly one step of length dt and keeps no leftover time of
    // its own.
    _impl->world.stepSimulation(dt, 0, dt);
    for (auto* rb : _bodies) WriteBack(*rb);
    // Objects moved by the write-back carry their colliders along before the events.
    SyncForQuery();
    // Both updates finish filling the queue before Dispatch runs a callback, so callbacks cannot
    // change the lists while they are being compared.
    UpdateTriggers();
    UpdateCollisions();
    Dispatch();
}

// --- triggers and collisions ---------------------------------------------------------

namespace {

// Reduces an exact test of two objects to yes or no; a distance of exactly 0 counts as touching.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    bool needsCollision(btBroadphaseProxy*) const override { return true; }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() <= 0) touching = true;
        return 0;
    }
};


}  // namespace

// Triggers whose bounds meet a collider's (not its own object's, nor its body's).
struct TriggerCandidates : btBroadphaseAabbCallback {
    // Has to be set, and found emptied, before each search; UpdateTriggers reuses one instance for
    // all sensors.
    const Collider* self = nullptr;
    std::vector<btCollisionObject*> found;
    bool process(const btBroadphaseProxy* proxy) override {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        Collider* c = Collider::Of(obj);
        if (!c || c == self || !c->isTrigger() || &c->gameObject() == &self->gameObject()) return true;
        if (c->_body && c->_body == self->_body) return true;  // parts of one body
        found.push_back(obj);
        return true;
    }
};

// Each moving solid collider asks the broadphase for triggers whose bounds it meets, then tests
// the real shapes. The resulting pairs are compared with those of the last step.
void PhysicsWorld::UpdateTriggers() {
    if (_sensorsDirty) {
        _sensors.clear();
        for (auto* c : _colliders)
            if (c->_sensing && !c->isTrigger()) _sensors.push_back(c);
        _sensorsDirty = false;
    }
    std::vector<Pair> current;
    TriggerCandidates candidates;
    for (auto* c : _sensors) {
        btCollisionObject* obj = c->collisionObject();
        // A primary collider is in Bullet through its body, so either flag will do.
        if (!obj || (!c->_inBullet && !(c->_body && c->_body->_inBullet))) continue;
        btVector3 lo, hi;
        obj->getCollisionShape()->getAabb(obj->getWorldTransform(), lo, hi);
        candidates.self = c;
        candidates.found.clear();
        _impl->broadphase.aabbTest(lo, hi, candidates);
        for (auto* other : candidates.found) {
            TouchCallback touch;
            _impl->world.contactPairTest(obj, other, touch);
            // The trigger is always the first of the pair, so Raise tells its object before the
            // visitor's.
            if (touch.touching) current.push_back({Collider::Of(other), c});
        }
    }
    std::sort(current.begin(), current.end());
    current.erase(std::unique(current.begin(), current.end()), current.end());
    std::vector<Pair> gone, fresh;
    // Both lists have to be sorted for this. If P and Q touched before and Q and R touch now, P
    // leaves, R enters and Q raises nothing.
    std::set_difference(_triggerPairs.begin(), _triggerPairs.end(), current.begin(), current.end(),
                        std::back_inserter(gone));
    std::set_difference(current.begin(), current.end(), _triggerPairs.begin(), _triggerPairs.end(),
                        std::back_inserter(fresh));
    _triggerPairs = std::move(current);
    for (auto& p : gone) _events.emplace_back(EventKind::TriggerExit, p);
    for (auto& p : fresh) _events.emplace_back(EventKind::TriggerEnter, p);
}

namespace {
// Plain collision objects have no velocity in Bullet and count as standing still, even when a
// moving body carries them.
Vector3 VelocityOf(const btCollisionObject* o) {
    if (auto* rb = btRigidBody::upcast(o)) return FromBt(rb->getLinearVelocity());
    return Vector3::zero();
}

std::shared_ptr<Collision> MakeCollision(Collider& other, Vector3 relativeVelocity) {
    auto c = std::make_shared<Collision>();
    c->collider = &other;
    c->gameObject = &other.gameObject();
    c->rigidbody = other.attachedRigidbody();
    c->relativeVelocity = relativeVelocity;
    return c;
}
}  // namespace

// Reads the contacts that the step left in the dispatcher instead of testing shapes again, then
// compares pairs with the last step as UpdateTriggers does.
void PhysicsWorld::UpdateCollisions() {
    struct Touch {
        Pair pair;
        std::shared_ptr<Collision> forA, forB;
    };
    std::vector<Touch> touches;
    btCollisionDispatcher& d = _impl->dispatcher;
    for (int i = 0, n = d.getNumManifolds(); i < n; ++i) {
        btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        Collider* a = Collider::Of(m->getBody0());
        Collider* b = Collider::Of(m->getBody1());
        if (!a || !b || a->isTrigger() || b->isTrigger()) continue;
        // At least one side must be the primary collider of a body that is not kinematic; other
        // contacts raise no events.
        auto simulated = [](Collider* c) { return c->_body && c->_body->_primary == c && !c->_body->isKinematic(); };
        if (!simulated(a) && !simulated(b)) continue;
        bool touching = false;
        // Bullet can keep contact points that have moved slightly apart. Gaps up to 0.001 still
        // count as touching.
        for (int k = 0; k < m->getNumContacts(); ++k)
            if (m->getContactPoint(k).getDistance() <= 1e-3f) touching = true;
        if (!touching) continue;
        const btCollisionObject* oa = m->getBody0();
        const btCollisionObject* ob = m->getBody1();
        // A pair is stored in address order, so the same two colliders match from step to step
        // whichever way Bullet lists them. The objects are swapped along with them to keep
        // velocities and normals on the right side.
        if (b < a) {
            std::swap(a, b);
            std::swap(oa, ob);
        }
        // The velocity of b as seen from a. With a moving at 2 and b at -3 along x, a's side
        // receives -5 and b's side 5.
        Vector3 rel = VelocityOf(ob) - VelocityOf(oa);
        Touch t{{a, b}, MakeCollision(*b, rel), MakeCollision(*a, -rel)};
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            // The manifold's normal points from its body1 to body0.
            Vector3 n = FromBt(p.m_normalWorldOnB);
            bool aIsBody0 = oa == m->getBody0();
            Vector3 towardsA = aIsBody0 ? n : -n;
            Vector3 point = FromBt(p.getPositionWorldOnB());
            t.forA->contacts.push_back({point, towardsA, p.getDistance()});
            t.forB->contacts.push_back({point, -towardsA, p.getDistance()});
        }
        touches.push_back(std::move(t));
    }
    std::sort(touches.begin(), touches.end(), [](const Touch& x, const Touch& y) { return x.pair < y.pair; });
    // Two colliders can share several manifolds; touches keeps them all, while this list holds
    // each pair once.
    std::vector<Pair> current;
    for (auto& t : touches)
        if (current.empty() || !(current.back() == t.pair)) current.push_back(t.pair);
    for (auto& p : _collisionPairs)
        if (!std::binary_search(current.begin(), current.end(), p)) {
            // Nothing touches any more, so the exit carries no contacts and a zero velocity.
            Event e{EventKind::CollisionExit, p};
            e.forA = MakeCollision(*p.b, {});
            e.forB = MakeCollision(*p.a, {});
            _events.push_back(std::move(e));
        }
    for (auto& t : touches) {
        if (std::binary_search(_collisionPairs.begin(), _collisionPairs.end(), t.pair)) continue;
        // Repeats of a pair are neighbours after the sort, so a look at the last queued event is
        // enough. The first manifold's contacts are the ones delivered.
        if (!_events.empty() && _events.back().kind == EventKind::CollisionEnter && _events.back().pair == t.pair)
            continue;
        Event e{EventKind::CollisionEnter, t.pair};
        e.forA = t.forA;
        e.forB = t.forB;
        _events.push_back(std::move(e));
    }
    _collisionPairs = std::move(current);
}

// Tells a's object, then b's. The handles are taken before the first call because a callback may
// destroy either collider; they are asked again before each further use of the references.
void PhysicsWorld::Raise(Event& e) {
    Collider* a = e.pair.a;
    Collider* b = e.pair.b;
    auto ha = a->handle(), hb = b->handle();
    switch (e.kind) {
        case EventKind::TriggerEnter:
            Deliver(a->gameObject(), [&](Component& c) { if (IsAlive(hb)) c.OnTriggerEnter(*b); });
            if (IsAlive(hb) && IsAlive(ha)) Deliver(b->gameObject(), [&](Component& c) { if (IsAlive(ha)) c.OnTriggerEnter(*a); });
            break;
        case EventKind::TriggerExit:
            Deliver(a->gameObject(), [&](Component& c) { if (IsAlive(hb)) c.OnTriggerExit(*b); });
            if (IsAlive(hb) && IsAlive(ha)) Deliver(b->gameObject(), [&](Component& c) { if (IsAlive(ha)) c.OnTriggerExit(*a); });
            break;
        case EventKind::CollisionEnter:
            Deliver(a->gameObject(), [&](Component& c) { if (IsAlive(hb)) c.OnCollisionEnter(*e.forA); });
            if (IsAlive(hb) && IsAlive(ha)) Deliver(b->gameObject(), [&](Component& c) { if (IsAlive(ha)) c.OnCollisionEnter(*e.forB); });
            break;
        case EventKind::CollisionExit:
            Deliver(a->gameObject(), [&](Component& c) { if (IsAlive(hb)) c.OnCollisionExit(*e.forA); });
            if (IsAlive(hb) && IsAlive(ha)) Deliver(b->gameObject(), [&](Component& c) { if (IsAlive(ha)) c.OnCollisionExit(*e.forB); });
            break;
    }
}

void PhysicsWorld::Dispatch() {
    _dispatching = true;
    // The loop goes by index and reads the size anew because DropPairsOf may add events while
    // callbacks run.
    for (size_t i = 0; i < _events.size(); ++i) {
        if (_events[i].done) continue;
        // Marked before the delivery, so that a removal inside the callback does not handle this
        // event again.
        _events[i].done = true;
        // A copy, as an event added by a callback can move the vector's contents.
        Event e = _events[i];
        Raise(e);
    }
    _events.clear();
    _dispatching = false;
}

// Ends all pairs of a collider that is leaving, so that enters already delivered are matched by an
// exit.
void PhysicsWorld::DropPairsOf(Collider& c) {
    auto involves = [&](const Pair& p) { return p.a == &c || p.b == &c; };
    std::vector<Event> now;
    std::vector<Event> cancelled;
    // Events of this step not yet delivered: an exit goes out now, an enter never happens.
    for (auto& e : _events) {
        if (e.done || !involves(e.pair)) continue;
        e.done = true;
        if (e.kind == EventKind::TriggerExit || e.kind == EventKind::CollisionExit)
            now.push_back(e);
        else
            cancelled.push_back(e);
    }
    // A pair that is new in this step is already in the pair lists although nobody has heard of
    // its enter. Its exit is left out as well, so listeners see neither.
    auto wasCancelled = [&](const Pair& p, EventKind kind) {
        for (auto& e : cancelled)
            if (e.kind == kind && e.pair == p) return true;
        return false;
    };
    for (auto& p : _triggerPairs)
        if (involves(p) && !wasCancelled(p, EventKind::TriggerEnter)) now.emplace_back(EventKind::TriggerExit, p);
    for (auto& p : _collisionPairs)
        if (involves(p) && !wasCancelled(p, EventKind::CollisionEnter)) {
            Event e{EventKind::CollisionExit, p};
            e.forA = MakeCollision(*p.b, {});
            e.forB = MakeCollision(*p.a, {});
            now.push_back(std::move(e));
        }
    // Done before anything is raised: if a callback leads back here, these pairs are gone and
    // cannot exit twice.
    std::erase_if(_triggerPairs, involves);
    std::erase_if(_collisionPairs, involves);
    // Inside a callback the exits wait until the event being delivered has reached everyone;
    // a collider that is being destroyed cannot wait.
    if (_dispatching && !c.IsDestroying()) {
        // The running loop in Dispatch reaches these before it empties the queue.
        for (auto& e : now) _events.push_back(std::move(e));
        return;
    }
    for (auto& e : now) Raise(e);
}

}  // namespace brisko
