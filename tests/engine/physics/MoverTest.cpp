/*
 * Drives CharacterController::Move through small box scenes and checks where the capsule ends up,
 * which flags the call returns and whether the mover counts as grounded. Character() sets the
 * centre one unit up, so the object's position is the feet, the head is at feet.y + 2 and the side
 * at feet.x + 0.5. Most scenes call Settle first, which leaves the mover one skin width above the
 * ground before anything is measured. Tests with a table of cases build a fresh Stage per case, so
 * colliders of one case cannot block the next.
 */
#include <cmath>
#include <random>

#include "PhysicsFixture.h"

namespace brisko::test {
namespace {

using MoverTest = PhysicsFixture;

// The motor's pattern: a horizontal move, then a vertical one.
void Walk(CharacterController* cc, Vector3 step, int moves, float fall = 0.2f) {
    // The fall comes second, so isGrounded() read after Walk tells about the drop and not about
    // the horizontal move.
    for (int i = 0; i < moves; ++i) {
        cc->Move(step);
        cc->Move({0, -fall, 0});
    }
}

TEST_F(MoverTest, GroundedOnFloorNotInTheAirBlockedAbove) {
    Floor();
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(Feet(cc).y, cc->skinWidth(), 1e-3);
    EXPECT_EQ(cc->Move({0, -0.1f, 0}), CollisionFlags::Below);
    // A move smaller than the skin still finds the floor.
    EXPECT_EQ(cc->Move({0, -0.001f, 0}), CollisionFlags::Below);

    cc->transform().SetPosition({0, 5, 0});
    EXPECT_EQ(cc->Move({0, -0.1f, 0}), CollisionFlags::None);
    EXPECT_FALSE(cc->isGrounded());
    EXPECT_NEAR(Feet(cc).y, 4.9f, 1e-4);

    // The underside is at 8.5 - 0.5 = 8 and the head starts at 4.9 + 2 = 6.9, so the move of 5 is
    // cut short after about 1.1 units.
    Box("Ceiling", {0, 8.5f, 0}, {4, 1, 4});
    EXPECT_EQ(cc->Move({0, 5, 0}), CollisionFlags::Above);
    EXPECT_NEAR(Feet(cc).y + 2, 8 - cc->skinWidth(), 1e-3);
}

TEST(MoverSlide, WalkingIntoAWallSlidesAlongIt) {
    struct Case {
        const char* name;
        Vector3 step;
        float expectZ;  // progress along the wall after 40 steps
    };
    // Unblocked, 40 steps of 0.1 would reach x = 4, well past the wall. Only the part of the step
    // along z should survive: 40 * 0.1 = 4 for the diagonal and 40 * 0.02 = 0.8 for the shallow
    // case.
    for (Case c : {Case{"straight in", {0.1f, 0, 0}, 0.0f}, Case{"diagonal", {0.1f, 0, 0.1f}, 4.0f},
                   Case{"shallow", {0.1f, 0, 0.02f}, 0.8f}}) {
        SCOPED_TRACE(c.name);
        Stage s;
        s.Floor();
        auto* wall = s.Box("Wall", {2, 1.5f, 0}, {1, 3, 40});  // face at x = 1.5
        auto* cc = s.Character({0, 0, 0});
        Stage::Settle(cc);
        std::vector<ControllerColliderHit> hits;
        struct Hits : Component, ControllerColliderHitListener {
            std::vector<ControllerColliderHit>* out = nullptr;
            void OnControllerColliderHit(const ControllerColliderHit& h) override { out->push_back(h); }
        };
        // Added after Settle, so the contacts of the landing are not recorded.
        cc->gameObject().AddComponent<Hits>()->out = &hits;
        Walk(cc, c.step, 40);
        Vector3 feet = Stage::Feet(cc);
        // The skin keeps the capsule off the wall (measured along the move, so up to a skin).
        EXPECT_LE(feet.x, 1.5f - 0.5f - cc->skinWidth() * 0.5f);
        EXPECT_GE(feet.x, 1.5f - 0.5f - cc->skinWidth() - 1e-3f);
        EXPECT_NEAR(feet.z, c.expectZ, 2e-3);
        EXPECT_TRUE(cc->isGrounded());
        // The falls in Walk can report the floor too, so the first hit on the wall is picked out
        // by its collider.
        auto it = std::find_if(hits.begin(), hits.end(), [&](auto& h) { return h.collider == wall; });
        ASSERT_NE(it, hits.end());
        EXPECT_NEAR(it->normal.x, -1, 1e-3);
        EXPECT_NEAR(it->point.x, 1.5f, 1e-3);
        // The direction is expected at unit length: the diagonal step then has x of about 0.71,
        // while the raw 0.1 would fail.
        EXPECT_GT(it->moveDirection.x, 0.5f);
        EXPECT_EQ(it->gameObject, &wall->gameObject());
    }
}

TEST(MoverStep, LedgesBelowTheStepOffsetAreClimbedHigherOnesBlock) {
    struct Case {
        float ledge;
        bool climbs;
    };
    // The heights leave a gap between 0.25 and 0.6, so the test brackets the step offset without
    // fixing its exact value.
    for (Case c : {Case{0.1f, true}, Case{0.25f, true}, Case{0.6f, false}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.ledge);
        Stage s;
        s.Floor();
        s.Box("Ledge", {4, c.ledge / 2, 0}, {4, c.ledge, 4});  // from x = 2 to 6
        auto* cc = s.Character({0, 0, 0});
        Stage::Settle(cc);
        Walk(cc, {0.1f, 0, 0}, 40);
        Vector3 feet = Stage::Feet(cc);
        if (c.climbs) {
            EXPECT_NEAR(feet.x, 4.0f, 0.05f);
            EXPECT_NEAR(feet.y, c.ledge + cc->skinWidth(), 2e-3);
        } else {
            // A blocked capsule stops one radius before the face at x = 2, so below 1.5; a free
            // walk would reach x = 4.
            EXPECT_LT(feet.x, 2.0f - 0.5f + 1e-3);
            EXPECT_NEAR(feet.y, cc->skinWidth(), 2e-3);
        }
        EXPECT_TRUE(cc->isGrounded());
    }
}

TEST(MoverSlope, StandsOnGentleSlopesSlidesOffSteepOnes) {
    struct Case {
        float degrees;
        bool stands;
    };
    for (Case c : {Case{20, true}, Case{40, true}, Case{55, false}, Case{70, false}}) {
        SCOPED_TRACE(c.degrees);
        Stage s;
        s.Floor(-20);
        s.Box("Ramp", {0, 0, 0}, {30, 1, 30}, false, {0, 0, c.degrees});
        auto* cc = s.Character({0, 3, 0});
        for (int i = 0; i < 20; ++i) cc->Move({0, -0.2f, 0});  // land
        Vector3 landed = Stage::Feet(cc);
        // These moves ask for another 30 * 0.2 = 6 units of fall. On a walkable slope they must
        // not creep the mover downhill; on a steep one they turn into sliding.
        for (int i = 0; i < 30; ++i) cc->Move({0, -0.2f, 0});  // stand a while
        Vector3 after = Stage::Feet(cc);
        if (c.stands) {
            EXPECT_TRUE(cc->isGrounded());
            EXPECT_NEAR(after.x, landed.x, 1e-3);
            EXPECT_NEAR(after.y, landed.y, 1e-3);
        } else {
            EXPECT_FALSE(cc->isGrounded());
            // A slope that is too steep counts as a side contact, not as ground, which goes with
            // isGrounded() being false.
            EXPECT_EQ(cc->collisionFlags(), CollisionFlags::Sides);
            EXPECT_LT(after.y, landed.y - 1.0f);
            // Down the slope: the ramp rises towards -x for a positive roll about z.
            EXPECT_GT(std::fabs(after.x - landed.x), 0.5f);
        }
    }
}

TEST_F(MoverTest, WalksUpAWalkableRampButNotASteepOne) {
    Floor();
    // A ramp rising along +x at 25 degrees, its foot near x = 5.5.
    Box("Ramp", {6, 0, 0}, {8, 0.4f, 6}, false, {0, 0, 25});
    Box("Steep", {-6, 0, 0}, {8, 0.4f, 6}, false, {0, 0, -60});  // rises towards -x
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    Walk(cc, {0.1f, 0, 0}, 80);
    // 80 steps of 0.1 give x = 8 when the ramp does not slow the walk. Two units past its centre,
    // the ramp's top is at about 2 * tan 25 + 0.2 / cos 25 = 1.15, so 0.9 leaves some room.
    EXPECT_NEAR(Feet(cc).x, 8, 0.05f);
    EXPECT_GT(Feet(cc).y, 0.9f);
    EXPECT_TRUE(cc->isGrounded());

    cc->transform().SetPosition({0, 0.5f, 0});
    Settle(cc);
    Walk(cc, {-0.1f, 0, 0}, 80);
    // An unblocked walk would end at x = -8. The steep face meets the floor near x = -5.8, so the
    // mover has to stop around there and stay low.
    EXPECT_LT(Feet(cc).y, 0.6f);
    EXPECT_GT(Feet(cc).x, -6.0f);
}

TEST_F(MoverTest, LargeDisplacementsNeverTunnelThinFloors) {
    // The inner faces lie at y = 0, y = 10 and x = 5. Each slab is 0.1 thick and the moves are 30
    // to 45 units long, so testing the end position alone would miss them; the whole path has to
    // be swept.
    Box("Thin", {0, -0.05f, 0}, {20, 0.1f, 20});
    Box("ThinCeiling", {0, 10.05f, 0}, {20, 0.1f, 20});
    Box("ThinWall", {5.05f, 5, 0}, {0.1f, 10, 20});
    auto* cc = Character({0, 2, 0});
    cc->Move({0, -40, 0});  // a launch downwards or a landing after a long overlay
    EXPECT_GT(Feet(cc).y, 0);
    EXPECT_TRUE(cc->isGrounded());
    cc->Move({0, 40, 0});
    EXPECT_LT(Feet(cc).y + 2, 10);
    cc->Move({40, 0, 0});
    EXPECT_LT(Feet(cc).x + 0.5f, 5);
    // Heads for the wall and the floor at once, so sliding along one must not carry the capsule
    // through the other.
    cc->Move({30, -45, 10});
    EXPECT_GT(Feet(cc).y, 0);
    EXPECT_LT(Feet(cc).x + 0.5f, 5);
}

TEST(MoverStress, TenThousandRandomMovesStayBetweenThinFloors) {
    Stage s;
    // Two thin floors 4 units apart, with random blocks and ramps in between.
    s.Box("Lower", {0, -0.05f, 0}, {200, 0.1f, 200});
    s.Box("Upper", {0, 4.05f, 0}, {200, 0.1f, 200});
    // The fixed seed repeats the same sequence of numbers on each run, so a failing move index can
    // be reproduced with the same build.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 40; ++i)
        s.Box("Block", {u(rng) * 20, 0.3f, u(rng) * 20}, {1 + std::fabs(u(rng)) * 3, 0.2f + std::fabs(u(rng)), 1.5f},
              false, {u(rng) * 30, u(rng) * 180, u(rng) * 30});
    auto* cc = s.Character({0, 1, 0});
    int grounded = 0;
    for (int i = 0; i < 10000; ++i) {
        Vector3 feet = Stage::Feet(cc);
        Vector3 d{u(rng) * 2, u(rng) * 2, u(rng) * 2};
        if (i % 50 == 0) d.y = u(rng) * 40;           // launches and long falls
        // The pull grows with distance: at 40 units out it is 40 * 0.05 = 2, as large as the
        // biggest random sideways step, while the floors reach out to 100.
        d.x -= feet.x * 0.05f;                         // stay in the middle
        d.z -= feet.z * 0.05f;
        cc->Move(d);
        feet = Stage::Feet(cc);
        ASSERT_GE(feet.y, -1e-3f) << "move " << i;
        ASSERT_LE(feet.y + 2, 4.0f + 1e-3f) << "move " << i;
        grounded += cc->isGrounded();
    }
    // Guards against a run that passes merely because the mover hardly ever touched anything.
    EXPECT_GT(grounded, 100);
}

TEST_F(MoverTest, DisabledMoverNeitherMovesNorCollides) {
    Floor();
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    Vector3 before = Feet(cc);
    cc->SetEnabled(false);
    EXPECT_EQ(cc->Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(Feet(cc), before);
    // Rays and other movers pass where it stands.
    EXPECT_FALSE(Physics::Raycast(world, {-3, 1, 0}, {1, 0, 0}, 6));
    auto* other = Character({-3, 0.5f, 0}, "Other");
    Settle(other);
    Walk(other, {0.2f, 0, 0}, 15);
    // 15 steps of 0.2 cover the 3 units from x = -3, so the second mover ends exactly where the
    // first one stands.
    EXPECT_NEAR(Feet(other).x, 0, 1e-3);
    cc->SetEnabled(true);
    EXPECT_TRUE(Physics::Raycast(world, {-5, 1, 0}, {1, 0, 0}, 6));
}

TEST_F(MoverTest, RidesACarrierItIsParentedTo) {
    // The floor is 10 units down, so the mover can only be grounded on the carrier.
    Floor(-10);
    auto* platform = Box("Carrier", {0, -0.25f, 0}, {4, 0.5f, 4});
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    cc->transform().SetParent(&platform->transform());
    Vector3 local = cc->transform().localPosition();
    for (int i = 0; i < 100; ++i) {
        // The carrier moves in game code (up, sideways, turning); the motor keeps falling onto it.
        Transform& t = platform->transform();
        t.SetPosition(t.position() + Vector3{0.03f, i < 50 ? 0.02f : -0.02f, 0.01f});
        t.Rotate({0, 1, 0});
        world.Step(1, kStep);
        // The fall of 9.81 * 0.02, about 0.2 units, exceeds the 0.02 the carrier sinks per step,
        // so contact is kept on the way down as well.
        cc->Move({0, -9.81f * kStep, 0});
        ASSERT_TRUE(cc->isGrounded()) << i;
    }
    Vector3 nowLocal = cc->transform().localPosition();
    EXPECT_NEAR(nowLocal.x, local.x, 1e-3);
    EXPECT_NEAR(nowLocal.z, local.z, 1e-3);
    EXPECT_NEAR(nowLocal.y, local.y, 0.05f);
}

TEST_F(MoverTest, ALiftRisingIntoTheCapsuleLiftsIt) {
    auto* lift = Box("Lift", {0, -0.25f, 0}, {4, 0.5f, 4});
    auto* body = lift->gameObject().AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    for (int i = 1; i <= 50; ++i) {
        // The mover is not parented here. The step raises the lift by 0.05 into the capsule, and
        // by the time the following Move returns the feet must be back on top.
        body->MovePosition({0, -0.25f + i * 0.05f, 0});
        world.Step(1, kStep);
        cc->Move({0, -9.81f * kStep, 0});
        float top = lift->transform().position().y + 0.25f;
        ASSERT_GE(Feet(cc).y, top - 1e-3f) << i;
        ASSERT_TRUE(cc->isGrounded()) << i;
    }
}

TEST_F(MoverTest, BadDisplacementIsRefused) {
    Floor();
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    Vector3 before = Feet(cc);
    // Opened after Settle, so the entries counted below come from the refused move.
    ScopedLogCapture log;
    EXPECT_EQ(cc->Move({NAN, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(Feet(cc), before);
    EXPECT_FALSE(log->Entries().empty());
}

}  // namespace
}  // namespace brisko::test
