/*
 * Answers ray and sphere queries against a world's Bullet scene, and gives access to its gravity.
 * A query starts with Prepare, which pushes pending transform changes into Bullet, so the answer
 * matches the scene at the moment of the call. Rays then run through Cast, where RayCollector
 * filters and gathers hits that are sorted and cut to one per collider; sphere overlaps test a
 * temporary probe instead. In a world without physics, queries come back empty and do not create
 * it, while SetGravity does.
 */
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace brisko {

// A default-made hit has no collider, so this and transform() answer null for it.
Rigidbody* RaycastHit::rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
Transform* RaycastHit::transform() const { return collider ? &collider->transform() : nullptr; }
// Needs gameObject to be set; unlike the hit accessors above it has no null case.
Transform& Collision::transform() const { return gameObject->transform(); }

namespace {

// Which colliders a query reports.
struct QueryFilter {
    int layerMask;
    bool hitTriggers;
    // Objects without a Collider behind them are not reported. A layer outside 0 to 31 fails
    // InMask for every mask, AllLayers included.
    bool Accepts(const btCollisionObject* o) const {
        Collider* c = Collider::Of(o);
        if (!c) return false;
        if (c->isTrigger() && !hitTriggers) return false;
        return Physics::InMask(c->gameObject().layer, layerMask);
    }
};

struct RayCollector : btCollisionWorld::RayResultCallback {
    QueryFilter filter;
    Vector3 origin;
    bool nearestOnly;
    std::vector<RaycastHit> hits;
    float length;
    RayCollector(QueryFilter f, Vector3 o, float len, bool nearest)
        : filter(f), origin(o), nearestOnly(nearest), length(len) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!filter.Accepts(o)) return false;
        // A ray from inside a collider does not see that collider.
        return !Collider::Of(o)->ContainsPoint(origin);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        RaycastHit hit;
        hit.collider = Collider::Of(r.m_collisionObject);
        // The fraction runs from 0 at the origin to 1 at the end of the ray: 0.2 on a ray of
        // length 50 is a distance of 10.
        hit.distance = r.m_hitFraction * length;
        hit.normal = FromBt(n).normalized();
        if (nearestOnly) {
            // Bullet passes on only what is nearer than m_closestHitFraction. Lowering it here
            // makes each new hit nearer than the last, so replacing the single entry is enough.
            hits.assign(1, hit);
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            return r.m_hitFraction;
        }
        hits.push_back(hit);
        m_collisionObject = r.m_collisionObject;
        // This is still the full length, so the ray is not cut short at this hit and colliders
        // farther along are found too.
        return m_closestHitFraction;
    }
};

// Starts the query: the world's physics brought up to date, or null when it has none.
PhysicsWorld* Prepare(World& world) {
    PhysicsWorld* pw = PhysicsWorld::Find(world);
    if (pw) pw->SyncForQuery();
    return pw;
}

// Normalises the direction and caps the distance in place, so that Cast can multiply the two to
// get the end point. An infinite distance is valid and becomes MaxQueryDistance. A zero direction
// or a distance of zero or less fails without a warning and reads as no hit.
bool CleanRay(Vector3 origin, Vector3& direction, float& maxDistance) {
    if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
        Log::Warning("Physics: ray with a coordinate that is not a number ignored");
        return false;
    }
    direction = direction.normalized();
    if (direction == Vector3::zero() || !(maxDistance > 0)) return false;
    maxDistance = std::min(maxDistance, Physics::MaxQueryDistance);
    return true;
}

std::vector<RaycastHit> Cast(World& world, Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                             QueryTriggerInteraction triggers, bool nearest) {
    PhysicsWorld* pw = Prepare(world);
    if (!pw || !CleanRay(origin, direction, maxDistance)) return {};
    RayCollector cb({layerMask, Physics::HitsTriggers(triggers)}, origin, maxDistance, nearest);
    pw->impl().world.rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), cb);
    // One hit per collider (a mesh reports each triangle), nearest first.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const RaycastHit& a, const RaycastHit& b) {
        return a.distance < b.distance;
    });
    std::vector<RaycastHit> out;
    for (auto& h : cb.hits) {
        // The hits are sorted, so the first one seen for a collider is its nearest. Hits on A at
        // 3, B at 5 and A at 7 leave A at 3 and B at 5.
        if (std::any_of(out.begin(), out.end(), [&](const RaycastHit& o) { return o.collider == h.collider; })) continue;
        h.point = origin + direction * h.distance;
        out.push_back(h);
    }
    return out;
}

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    QueryFilter filter;
    const btCollisionObject* probe;
    std::vector<Collider*> found;
    OverlapCollector(QueryFilter f, const btCollisionObject* p) : filter(f), probe(p) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Bullet can also report points where the shapes are near but still apart; those have a
        // positive distance and are no overlap.
        if (cp.getDistance() > 0) return 0;
        // The probe can be on either side of the pair, so the other side is picked by comparison.
        const btCollisionObject* other = w0->getCollisionObject() == probe ? w1->getCollisionObject()
                                                                           : w0->getCollisionObject();
        Collider* c = Collider::Of(other);
        // One collider can give several contact points but is listed once.
        if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
        return 0;
    }
};

}  // namespace

bool Physics::Raycast(World& world, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    auto hits = Cast(world, origin, direction, maxDistance, layerMask, triggers, true);
    if (hits.empty()) return false;
    // Written only on success: after a miss the caller's hit keeps its old contents.
    hit = hits.front();
    return true;
}

bool Physics::Raycast(World& world, Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    RaycastHit unused;
    return Raycast(world, origin, direction, unused, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(World& world, Vector3 origin, Vector3 direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction triggers) {
    return Cast(world, origin, direction, maxDistance, layerMask, triggers, false);
}

std::vector<Collider*> Physics::OverlapSphere(World& world, Vector3 center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    PhysicsWorld* pw = Prepare(world);
    if (!pw) return {};
    if (!center.IsFinite() || !std::isfinite(radius) || radius < 0) {
        Log::Warning("Physics: sphere overlap with a centre or radius that is not a usable number ignored");
        return {};
    }
    // A radius of 0 is accepted and raised to 0.0001, which makes it a point test with a usable
    // shape.
    btSphereShape shape(std::max(radius, 1e-4f));
    // Lives only for this call and is not added to the Bullet world, so no other query can find
    // it.
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCollector cb({layerMask, HitsTriggers(triggers)}, &probe);
    pw->impl().world.contactTest(&probe, cb);
    return cb.found;
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    return Raycast(World::Require(), origin, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    return OverlapSphere(World::Require(), center, radius, layerMask, triggers);
}

Vector3 Physics::gravity(World& world) {
    auto* pw = PhysicsWorld::Find(world);
    // Reading does not create a physics world; until there is one the answer is 9.81 downwards.
    return pw ? pw->gravity() : Vector3{0, -9.81f, 0};
}

void Physics::SetGravity(World& world, Vector3 g) { PhysicsWorld::Of(world).SetGravity(g); }

void RegisterPhysicsTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<BoxCollider>("BoxCollider");
    r.Register<SphereCollider>("SphereCollider");
    r.Register<CapsuleCollider>("CapsuleCollider");
    r.Register<MeshCollider>("MeshCollider");
    r.Register<Rigidbody>("Rigidbody");
    r.Register<CharacterController>("CharacterController");
}

}  // namespace brisko
