// The physics of one World: a Bullet world kept in step with the scene's transforms, the
// trigger and collision bookkeeping, and the step itself. Created by the first collider or
// rigid body of a World.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace brisko {

class Collider;
class Rigidbody;
struct Collision;

class PhysicsWorld : public WorldSystem {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    /// The world's physics, created on first use.
    static PhysicsWorld& Of(World& world);
    static PhysicsWorld* Find(World& world) { return world.GetSystem<PhysicsWorld>(); }

    void PhysicsStep(World& world, float dt) override;

    Vector3 gravity() const { return _gravity; }
    void SetGravity(Vector3 g);

    /// Brings Bullet up to date with the scene: rebuilt shapes and bodies, moved transforms.
    void SyncTransforms();
    /// SyncTransforms when anything moved or changed since the last one (queries call it).
    void SyncForQuery();
    /// Nothing moved or changed since the last sync.
    bool InSync() const;
    /// Counts edits of physics components that Bullet has yet to see.
    static void NoteEdit() { ++s_edits; }
    /// What has moved since the last sync is in Bullet already (the mover's own capsule).
    void MarkInSync() {
        _syncedChanges = Transform::changeCount();
        _syncedEdits = s_edits;
    }

    size_t colliderCount() const { return _colliders.size(); }
    /// Trigger pairs (trigger, other) currently inside each other.
    size_t triggerPairCount() const { return _triggerPairs.size(); }

    struct Impl;
    Impl& impl() { return *_impl; }

private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;

    void Add(Collider& c);
    void Remove(Collider& c);
    void Add(Rigidbody& rb);
    void Remove(Rigidbody& rb);

    void RebuildBody(Rigidbody& rb);
    void RebuildCollider(Collider& c);
    void RemoveFromBullet(Collider& c);
    void RemoveFromBullet(Rigidbody& rb);
    void PushPose(Collider& c);
    void PushPose(Rigidbody& rb, float dt);
    void WriteBack(Rigidbody& rb);
    void UpdateTriggers();
    void UpdateCollisions();
    void Dispatch();

    struct Pair {
        Collider* a;
        Collider* b;
        auto operator<=>(const Pair&) const = default;
    };
    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };
    struct Event {
        Event(EventKind k, Pair p) : kind(k), pair(p) {}
        EventKind kind;
        Pair pair;
        bool done = false;
        std::shared_ptr<Collision> forA, forB;
    };
    void Raise(Event& e);
    void DropPairsOf(Collider& c);

    World& _world;
    std::unique_ptr<Impl> _impl;
    Vector3 _gravity{0, -9.81f, 0};
    std::vector<Collider*> _colliders;
    std::vector<Collider*> _sensors;  // movers and body colliders
    bool _sensorsDirty = true;
    std::vector<Rigidbody*> _bodies;
    std::vector<Pair> _triggerPairs;    // sorted
    std::vector<Pair> _collisionPairs;  // sorted, a < b
    std::vector<Event> _events;         // being dispatched
    uint64_t _syncedChanges = ~uint64_t(0);
    uint64_t _syncedEdits = ~uint64_t(0);
    bool _dispatching = false;
    static inline uint64_t s_edits = 0;
};

}  // namespace brisko
