/*
 * Checks rays and sphere overlaps against shapes placed by hand, so that the expected distances
 * follow from positions and sizes. No test here steps the world: objects are created or moved and
 * then queried at once, so the queries must see current transforms without a physics step in
 * between. The cases cover hit data and order, triggers, layers, the mover's own capsule, shapes
 * that move or scale, and bad arguments.
 */
#include "PhysicsFixture.h"

namespace brisko::test {
namespace {

using QueryTest = PhysicsFixture;

// Sets the global trigger switch for one scope. The switch is static and shared by all worlds, so
// it has to be put back even when a failed ASSERT returns early; the destructor does that.
struct GlobalTriggers {
    explicit GlobalTriggers(bool v) : saved(Physics::queriesHitTriggers) { Physics::queriesHitTriggers = v; }
    ~GlobalTriggers() { Physics::queriesHitTriggers = saved; }
    bool saved;
};

TEST_F(QueryTest, RayReportsNearestHitWithPointNormalDistanceCollider) {
    auto* near = Box("Near", {5, 0, 0}, {1, 1, 1});
    Box("Far", {9, 0, 0}, {1, 1, 1});
    RaycastHit hit;
    // The direction has length 2, yet the distance must come back in world units: 5 - 0.5 = 4.5 to
    // the near face, not 2.25.
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {2, 0, 0}, hit));
    EXPECT_EQ(hit.collider, near);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-4);
    EXPECT_NEAR(hit.normal.x, -1, 1e-4);
    EXPECT_EQ(hit.transform(), &near->transform());
    // Falls 0.1 short of the face at 4.5.
    EXPECT_FALSE(Physics::Raycast(world, {0, 0, 0}, {1, 0, 0}, 4.4f));
    EXPECT_FALSE(Physics::Raycast(world, {0, 0, 0}, {-1, 0, 0}, hit));

    auto all = Physics::RaycastAll(world, {0, 0, 0}, {1, 0, 0});
    // Far was hit behind Near, so both must be listed, nearest first.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider->name(), "Near");
    EXPECT_EQ(all[1].collider->name(), "Far");
    EXPECT_NEAR(all[1].distance, 8.5f, 1e-4);
}

TEST(QueryTriggers, TriggerPolicy) {
    struct Case {
        bool global;
        QueryTriggerInteraction policy;
        bool hitsTrigger;
    };
    using Q = QueryTriggerInteraction;
    // Ignore and Collide are each paired with the opposite global value, which shows that an
    // explicit policy overrides the switch.
    for (Case c : {Case{false, Q::UseGlobal, false}, Case{true, Q::UseGlobal, true}, Case{true, Q::Ignore, false},
                   Case{false, Q::Collide, true}}) {
        SCOPED_TRACE(testing::Message() << c.global << " " << static_cast<int>(c.policy));
        GlobalTriggers g(c.global);
        Stage s;
        s.Box("Zone", {0, -2, 0}, {2, 2, 2}, true);
        s.Floor(-5);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(s.world, {0, 0, 0}, {0, -1, 0}, hit, 100, Physics::DefaultRaycastLayers, c.policy));
        // The zone spans y = -3 to -1 and the floor's top is at -5, so skipping the trigger makes
        // the floor the first hit.
        EXPECT_EQ(hit.collider->name(), c.hitsTrigger ? "Zone" : "Floor");
        // The sphere reaches down to y = -2.5 only, so the floor is never counted and the result
        // is the zone or nothing.
        auto near = Physics::OverlapSphere(s.world, {0, -2, 0}, 0.5f, Physics::AllLayers, c.policy);
        EXPECT_EQ(near.size(), c.hitsTrigger ? 1u : 0u);
    }
}

TEST_F(QueryTest, GroundProbeIgnoresOwnCapsuleAndTheSeaAndCheckpointVolumes) {
    Floor();
    // Spans y = -150 to 50, so the probes in this test start inside it.
    Box("Sea", {0, -50, 0}, {2000, 200, 2000}, true);
    Box("Checkpoint", {0, 1, 0}, {4, 3, 4}, true);
    // Pivot at the capsule's middle, so the probe starts inside the capsule.
    GameObject* go = world.CreateGameObject("Player");
    go->transform().SetPosition({0, 3, 0});
    auto* cc = go->AddComponent<CharacterController>();
    Settle(cc);
    ASSERT_TRUE(cc->isGrounded());
    const Vector3 from = go->transform().position();
    // The probe is shorter than the way down to the floor: nothing at all is hit.
    EXPECT_FALSE(Physics::Raycast(world, from, {0, -1, 0}, 0.92f));
    // Even when told to see triggers, volumes that hold the origin are not reported.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, from, {0, -1, 0}, hit, 5, Physics::DefaultRaycastLayers,
                                 QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider->name(), "Floor");
    // With the pivot at the feet the probe starts on the capsule's surface and reaches the floor.
    auto* walker = Character({3, 0.5f, 0}, "Walker");
    Settle(walker);
    ASSERT_TRUE(Physics::Raycast(world, Feet(walker), {0, -1, 0}, hit, 0.92f));
    EXPECT_EQ(hit.collider->name(), "Floor");
    EXPECT_NEAR(hit.distance, walker->skinWidth(), 1e-3);
    // From outside, the capsule is hit like any collider.
    ASSERT_TRUE(Physics::Raycast(world, from + Vector3{-5, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider, cc);
    // The capsule's side is at x = -0.5, which is 4.5 from the start. The checkpoint's face at x =
    // -2 would give 3, so this also shows that the default policy passes over triggers.
    EXPECT_NEAR(hit.distance, 4.5f, 5e-3);
}

TEST_F(QueryTest, LayerMaskSkipsLayersIncludingIgnoreRaycast) {
    auto* ghost = Box("Ghost", {3, 0, 0}, {1, 1, 1});
    ghost->gameObject().layer = Physics::IgnoreRaycastLayer;
    auto* five = Box("Five", {6, 0, 0}, {1, 1, 1});
    five->gameObject().layer = 5;
    Box("Wall", {9, 0, 0}, {1, 1, 1});
    RaycastHit hit;
    struct Case {
        int mask;
        const char* first;
    };
    // A mask has one bit per layer. The default mask leaves out the ghost's layer, and 1 << 0
    // selects the wall, whose layer was not changed.
    for (Case c : {Case{Physics::DefaultRaycastLayers, "Five"}, Case{Physics::AllLayers, "Ghost"},
                   Case{1 << 5, "Five"}, Case{1 << 0, "Wall"}}) {
        SCOPED_TRACE(c.mask);
        ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {1, 0, 0}, hit, 100, c.mask));
        EXPECT_EQ(hit.collider->name(), c.first);
    }
    EXPECT_FALSE(Physics::Raycast(world, {0, 0, 0}, {1, 0, 0}, hit, 100, 1 << 7));
    // The sphere reaches x = 7, so it touches the ghost and Five but not the wall, which starts at
    // 8.5. The default layers drop the ghost, leaving one.
    EXPECT_EQ(Physics::OverlapSphere(world, {3, 0, 0}, 4, Physics::DefaultRaycastLayers).size(), 1u);
    EXPECT_EQ(Physics::OverlapSphere(world, {3, 0, 0}, 4).size(), 2u);
}

TEST_F(QueryTest, ShapesAndMovedObjectsAreSeenWhereTheyAre) {
    auto* sphere = world.CreateGameObject("Sphere");
    sphere->transform().SetPosition({0, 0, 10});
    sphere->AddComponent<SphereCollider>()->SetRadius(1);
    auto* capsule = world.CreateGameObject("Capsule");
    capsule->transform().SetPosition({10, 0, 0});
    auto* cap = capsule->AddComponent<CapsuleCollider>();
    cap->SetDirection(0);  // lying along x, 2 long
    auto* mesh = world.CreateGameObject("Mesh");
    mesh->transform().SetPosition({0, -3, 0});
    // The winding 0, 2, 1 gives the edge product (10, 0, 10) x (10, 0, 0) = (0, 100, 0), which
    // matches the upward normal expected below.
    mesh->AddComponent<MeshCollider>()->SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 9, 1e-3);
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_NEAR(hit.distance, 9, 1e-3);
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 3, 1e-3);
    EXPECT_NEAR(hit.normal.y, 1, 1e-3);

    // Moved by game code, directly or through a parent, and scaled.
    sphere->transform().SetPosition({0, 0, 20});
    capsule->transform().SetParent(&sphere->transform());
    // Scaling after parenting changes the capsule through its parent alone. The sphere's radius
    // becomes 2, so its near side is at 20 - 2 = 18.
    sphere->transform().SetLocalScale({2, 2, 2});
    ASSERT_TRUE(Physics::Raycast(world, {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 18, 1e-3);
    // Read back after the scaling, because the parent's scale also shifts the child.
    Vector3 capsuleAt = capsule->transform().position();
    ASSERT_TRUE(Physics::Raycast(world, capsuleAt + Vector3{0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, cap);
    EXPECT_NEAR(hit.distance, 4, 1e-3);  // radius 0.5 scaled by 2
}

TEST_F(QueryTest, BadQueriesReportNothing) {
    Box("Box", {0, 0, 0}, {1, 1, 1});
    RaycastHit hit;
    ScopedLogCapture log;
    // Zero direction, NaN origin, negative length and NaN radius in turn. The box lies where a
    // valid query would find it, so an empty answer comes from the bad argument.
    EXPECT_FALSE(Physics::Raycast(world, {-5, 0, 0}, {0, 0, 0}, hit));
    EXPECT_FALSE(Physics::Raycast(world, {NAN, 0, 0}, {1, 0, 0}, hit));
    EXPECT_FALSE(Physics::Raycast(world, {-5, 0, 0}, {1, 0, 0}, hit, -1));
    EXPECT_TRUE(Physics::OverlapSphere(world, {0, 0, 0}, NAN).empty());
    // A world without colliders answers too.
    World empty;
    EXPECT_FALSE(Physics::Raycast(empty, {0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_TRUE(Physics::OverlapSphere(empty, {0, 0, 0}, 1).empty());
}

}  // namespace
}  // namespace brisko::test
