// Scene queries and physics settings: rays, sphere overlaps, gravity, layers, collisions.
#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace brisko {

class Collider;
class GameObject;
class Rigidbody;
class Transform;
class World;

/// What a query does with trigger volumes.
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody() const;
    Transform* transform() const;
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // points towards the collider that receives the callback
    float separation = 0;
};

/// What OnCollisionEnter/Exit receive: the other side of the contact.
struct Collision {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Rigidbody* rigidbody = nullptr;
    Vector3 relativeVelocity;
    std::vector<ContactPoint> contacts;
    Transform& transform() const;
};

class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr int AllLayers = ~0;
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);
    /// Longest ray or sweep, for "infinite" distances.
    static constexpr float MaxQueryDistance = 100000.0f;

    /// Whether queries that use the global setting report trigger volumes.
    static inline bool queriesHitTriggers = false;

    /// Nearest hit along the ray. Colliders that contain the origin are not reported.
    static bool Raycast(World& world, Vector3 origin, Vector3 direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(World& world, Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Every collider along the ray, once each, nearest first.
    static std::vector<RaycastHit> RaycastAll(World& world, Vector3 origin, Vector3 direction,
                                              float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    /// Colliders touching or inside the sphere.
    static std::vector<Collider*> OverlapSphere(World& world, Vector3 center, float radius,
                                                int layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // The same on the current world.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapSphere(Vector3 center, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    static Vector3 gravity(World& world);
    static void SetGravity(World& world, Vector3 g);

    /// Whether a query with this policy reports trigger volumes.
    static bool HitsTriggers(QueryTriggerInteraction q) {
        return q == QueryTriggerInteraction::Collide ||
               (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    }
    static bool InMask(int layer, int mask) { return layer >= 0 && layer < 32 && ((mask >> layer) & 1); }
};

/// Registers the physics components for scene files.
void RegisterPhysicsTypes();

}  // namespace brisko
