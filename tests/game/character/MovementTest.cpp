// The offset-driven motor and its blender on a real capsule, stepped one physics step
// (0.02 s) per frame.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "game/character/GroundCheck.h"
#include "game/character/Movement.h"
#include "game/character/PositionOffcetBlender.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;

namespace {

constexpr float kStep = 0.02f;

// A player with the motor and the blender on the same object. The motor hands its offsets to the
// blender through _blender, and the blender makes the one move of the capsule in each step. The
// fields are applied after both components exist, because each names the player by path.
struct MotorWorld {
    World w;
    GameObject* player = nullptr;
    Movement* motor = nullptr;
    PositionOffcetBlender* blender = nullptr;

    explicit MotorWorld(Vector3 at, bool floor = false) {
        if (floor) {
            GameObject* f = w.CreateGameObject("Floor");
            // The box is 1 thick and centred at -0.5, which puts its top at height 0.
            f->transform().SetPosition({0, -0.5f, 0});
            f->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        }
        player = w.CreateGameObject("Player");
        player->transform().SetPosition(at);
        auto* capsule = player->AddComponent<CharacterController>();
        capsule->SetHeight(1.8f);
        capsule->SetRadius(0.35f);
        capsule->SetCenter({0, 0.08f, 0});
        auto* probe = player->AddComponent<GroundCheck>();
        nlohmann::json p = {{"_controller", "Player"}};
        ApplyFields(*probe, p);
        probe->SetEnabled(true);
        motor = player->AddComponent<Movement>();
        blender = player->AddComponent<PositionOffcetBlender>();
        nlohmann::json m = {{"_blender", "Player"}, {"_groundCheck", "Player"}, {"_speed", 5}};
        ApplyFields(*motor, m);
        nlohmann::json b = {{"_characterController", "Player"}};
        ApplyFields(*blender, b);
    }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) w.Frame(kStep);
    }
    Vector3 pos() const { return player->transform().position(); }
};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST(PositionOffcetBlender, SumsEveryOfferOfAStepIntoOneMove) {
    MotorWorld s({0, 10, 0});
    s.Step();  // the first step's gravity
    const Vector3 start = s.pos();
    // In the air gravityVector is a distance per step. Each step adds -9.8 × 0.02 × 0.02 =
    // -0.00392 and then moves by the new value, so the expected fall is the current value plus one
    // more increment.
    const float fall = s.motor->gravityVector().y + -9.8f * kStep * kStep;  // it keeps growing in the air
    // At 5 units a second a step of 0.02 s covers 0.1, the x part of the sum expected below.
    s.motor->Move(1, 0);                  // 5 units/s to the right
    s.blender->AddOffcet({0, 0, 0.3f});   // a bouncer's shove in the same step
    s.Step();
    ExpectNear(s.pos(), start + Vector3{0.1f, fall, 0.3f});
    EXPECT_EQ(s.blender->pending(), 0u);

    // Offers made while the blender is off are lost.
    s.blender->SetEnabled(false);
    s.blender->AddOffcet({5, 0, 0});
    s.blender->SetEnabled(true);
    EXPECT_EQ(s.blender->pending(), 0u);

    // After a return to a checkpoint, what was gathered before is gone.
    s.blender->AddOffcet({5, 0, 0});
    s.blender->ReturnToCheckPoint({2, 20, 2});
    EXPECT_EQ(s.blender->pending(), 0u);
    ExpectNear(s.pos(), {2, 20, 2});
}

TEST(PositionOffcetBlender, BelowHeightZeroNothingMovesAndOffersAreDropped) {
    // The start is already below zero, so both gravity and the offered 3 units must leave the
    // position unchanged.
    MotorWorld s({0, -1, 0});
    s.blender->AddOffcet({3, 0, 0});
    s.Step(3);
    ExpectNear(s.pos(), {0, -1, 0});
    EXPECT_EQ(s.blender->pending(), 0u);
}

TEST(PositionOffcetBlender, RidesACarrierAndWalksFromThere) {
    MotorWorld s({0, 10, 0});
    GameObject* carrier = s.w.CreateGameObject("Carrier");
    carrier->transform().SetPosition({5, 0, 3});
    s.blender->OnTransport(&carrier->transform());
    for (int i = 1; i <= 3; ++i) {
        carrier->transform().SetPosition({5.0f + i, 0, 3});
        const float y = s.pos().y;
        s.motor->Move(0, 1);  // forward, 0.1 a step
        s.Step();
        EXPECT_NEAR(s.pos().x, 5.0f + i, 1e-4f);
        // The depth stays at 3 + 0.1 in all three steps and does not grow to 3.2 and 3.3. While
        // riding, the horizontal position is taken afresh from the carrier each step, and only
        // that step's walking is added to it.
        EXPECT_NEAR(s.pos().z, 3.1f, 1e-4f);
        EXPECT_LT(s.pos().y, y) << "its own height keeps falling";
    }
    s.blender->TransportExit();
    s.Step();
    // The carrier was last at 5 + 3 = 8, and leaving it must not throw the character back to where
    // it got on.
    EXPECT_NEAR(s.pos().x, 8.0f, 1e-4f) << "off the carrier it stays where it was";
}

TEST(Movement, JumpsOnlyFromTheGroundAndLandingEndsTheJump) {
    std::vector<bool> jumps;
    {
        MotorWorld air({0, 10, 0});
        air.motor->OnJump.AddListener([&](bool j) { jumps.push_back(j); });
        air.Step();
        const float before = air.motor->gravityVector().y;
        air.motor->Jump(true);
        // The event is raised even in the air. Only the lift depends on the ground, so a listener
        // cannot take it as proof that the character left the floor.
        EXPECT_EQ(jumps, (std::vector<bool>{true}));
        EXPECT_EQ(air.motor->gravityVector().y, before) << "no lift in the air";
    }
    MotorWorld s({0, test::kFeet + 0.02f, 0}, true);
    // The feet start 0.02 above the floor, and 20 steps, or 0.4 s, give the probe time to report
    // ground.
    s.Step(20);
    ASSERT_TRUE(s.player->GetComponent<GroundCheck>()->IsGrounded());
    EXPECT_NEAR(s.motor->gravityVector().y, -9.8f * kStep, 1e-5f) << "on the ground: one step of gravity";
    const float ground = s.pos().y;
    s.motor->Jump(true);
    // The launch speed for a height h is the square root of 2 × g × h. With a height of 2 that is
    // about 6.26 units a second, or 0.125 a step.
    EXPECT_NEAR(s.motor->gravityVector().y, kStep * std::sqrt(2 * 2 * 9.8f), 1e-5f);
    s.Step(10);
    EXPECT_GT(s.pos().y, ground + 0.5f);
    EXPECT_TRUE(s.motor->isJump());
    // A flight at that speed lasts 2 × 6.26 / 9.8, about 1.28 s. The 70 steps since the jump make
    // 1.4 s, so the character is down again.
    s.Step(60);
    EXPECT_FALSE(s.motor->isJump()) << "landing ended the jump";
    EXPECT_NEAR(s.pos().y, ground, 0.1f) << "back on the floor";

    // Push throws along a direction without touching the jump state.
    s.motor->Push({0, 1, 0}, 2);
    EXPECT_NEAR(s.motor->gravityVector().y, kStep * std::sqrt(2 * 2 * 9.8f), 1e-5f);
    EXPECT_FALSE(s.motor->isJump());
}
