/*
 * Drives a simulated character and checks how its motor and ground probe turn input into walking,
 * turning, jumping, falling, pushing and a return to a checkpoint. A scenario that starts from
 * standing adds the floor, then the player, and lets the world settle before giving input, because
 * a jump needs a grounded probe. Input is set once on the motor, Frame or Run then advances time,
 * and results are read back from the feet, the heading and the motor's events. The overlay cases
 * go through OverlayGate, whose state is static and outlives a test's world, so a raised member
 * has to be lowered again.
 */
#include <cmath>
#include <vector>

#include "game/core/OverlayGate.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Height is left out, so a small vertical shift while settling on the floor does not count as
// walking.
float Horizontal(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

/// Lifts one overlay member for the test's lifetime.
struct OverlayUp {
    // The provider replaces whatever was registered for this member, and the destructor puts back
    // null rather than the earlier provider.
    explicit OverlayUp(OverlayMember m) : member(m) { OverlayGate::Provide(m, [] { return true; }); }
    ~OverlayUp() { OverlayGate::Provide(member, nullptr); }
    OverlayMember member;
};

}  // namespace

TEST(RobloxController, WalkingFollowsTheInputAndTheCameraHeading) {
    struct Case {
        const char* name;
        Vector2 axis;
        float camHeading;
        float seconds;
        float expectDistance;  // horizontal, after `seconds`
        Vector3 expectDirection;
    };
    const Case cases[] = {
        {"a resting stick neither moves nor turns", {0.05f, 0.08f}, 0, 1, 0, {}},
        {"forward at full input walks 6 per second", {0, 1}, 0, 1, 6, {0, 0, 1}},
        {"the keyboard diagonal walks 1.414 times as fast", {1, 1}, 0, 1, 6 * std::sqrt(2.0f), {0.7071f, 0, 0.7071f}},
        {"forward with the camera at 90 goes toward +x", {0, 1}, 90, 0.5f, 3, {1, 0, 0}},
        {"right with the camera at 0 goes toward +x", {1, 0}, 0, 0.5f, 3, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CharacterWorld t;
        t.AddFloor();
        t.AddPlayer({0, 0, 0});
        t.SetCameraHeading(c.camHeading);
        t.Settle();
        const Vector3 start = t.feet();
        const float headingBefore = t.heading();
        // The axis is set once and stays in force for the whole run, so full input for 1 s at 6
        // per second should give 6 units.
        t.motor->SetAxisMove(c.axis);
        t.Run(c.seconds);
        const Vector3 end = t.feet();
        // The margin grows with the distance: 0.31 for the 6-unit walk, but only 0.01 for the
        // resting stick, which must really stand still.
        EXPECT_NEAR(Horizontal(start, end), c.expectDistance, 0.05f * c.expectDistance + 0.01f);
        if (c.expectDistance > 0) {
            // A direction exists only if the character moved, so the resting case compares the
            // heading instead.
            Vector3 d = end - start;
            d.y = 0;
            d = d.normalized();
            EXPECT_NEAR(d.x, c.expectDirection.x, 0.02f);
            EXPECT_NEAR(d.z, c.expectDirection.z, 0.02f);
        } else {
            EXPECT_FLOAT_EQ(t.heading(), headingBefore);
        }
        EXPECT_NEAR(end.y, 0, 0.1f) << "stays on the floor";
    }
}

TEST(RobloxController, TurnsSmoothlyTheShortWay) {
    CharacterWorld t;
    t.AddFloor();
    t.AddPlayer({0, 0, 0});
    t.SetCameraHeading(90);
    t.Settle();
    t.motor->SetAxisMove({0, 1});
    t.Frame(0.02);  // exactly one physics step
    // After a single step the heading must lie strictly between the start and the target; a snap
    // would already read 90.
    const float first = t.heading();
    EXPECT_GT(first, 1.0f) << "the rotation heads toward 90";
    EXPECT_LT(first, 89.0f) << "but damps rather than snapping";
    t.Run(1.0);
    EXPECT_NEAR(t.heading(), 90.0f, 0.5f);

    // 350 to 10 goes the 20 degrees through 0.
    CharacterWorld u;
    u.AddFloor();
    u.AddPlayer({0, 0, 0});
    // The start rotation is set before any input, so the turn begins at 350 with 10 as its target.
    u.player->transform().SetRotation(Quaternion::Euler(0, 350, 0));
    u.SetCameraHeading(10);
    u.Settle();
    u.motor->SetAxisMove({0, 1});
    for (int i = 0; i < 60; ++i) {
        u.Frame();
        const float h = u.heading();
        // Checking each frame catches a turn the long way round: it would pass through 180, which
        // lies outside the arc from 350 over 0 to 10, yet still end at 10.
        EXPECT_TRUE(h >= 349.9f || h <= 10.1f) << "heading " << h << " at frame " << i;
    }
    EXPECT_NEAR(u.heading(), 10.0f, 0.5f);
}

TEST(RobloxController, JumpRisesAboutThreeUnitsAndLandsGrounded) {
    CharacterWorld t;
    t.AddFloor();
    t.AddPlayer({0, 0, 0});
    t.Settle();
    int pressed = 0;
    t.motor->OnJumpPressed.AddListener([&] { ++pressed; });
    t.motor->OnJump();
    EXPECT_EQ(pressed, 1);
    float peak = 0;
    for (int i = 0; i < 120; ++i) {
        t.Frame();
        // The peak is sampled once a frame and can miss the true top slightly, which the 0.3
        // margin below absorbs.
        peak = std::max(peak, t.feet().y);
    }
    EXPECT_NEAR(peak, 3.0f, 0.3f);
    EXPECT_FALSE(t.motor->isJump()) << "the landing ends the jump";
    EXPECT_TRUE(t.probe->IsGrounded());
    EXPECT_NEAR(t.feet().y, 0, 0.1f);
}

TEST(RobloxController, JumpIsRefusedInTheAirAfterAPauseAndBehindEveryOverlay) {
    {
        SCOPED_TRACE("in the air");
        CharacterWorld t;
        t.AddFloor();
        t.AddPlayer({0, 20, 0});
        // At a fall of 9.81 per second, 0.2 s takes about 2 of the 20 units, so the character is
        // still far above the floor when the jump is asked for.
        t.Run(0.2);
        int pressed = 0;
        t.motor->OnJumpPressed.AddListener([&] { ++pressed; });
        t.motor->OnJump();
        EXPECT_EQ(pressed, 0);
        EXPECT_FALSE(t.motor->isJump());
    }
    {
        SCOPED_TRACE("within half a second of a pause");
        CharacterWorld t;
        t.AddFloor();
        t.AddPlayer({0, 0, 0});
        t.Settle();
        t.probe->Pause();
        // The character still stands on the floor after 0.4 s, so only the pause can be the reason
        // for the refusal.
        t.Run(0.4);
        int pressed = 0;
        t.motor->OnJumpPressed.AddListener([&] { ++pressed; });
        t.motor->OnJump();
        EXPECT_EQ(pressed, 0);
    }
    for (int m = 0; m < OverlayGate::kMemberCount; ++m) {
        const auto member = static_cast<OverlayMember>(m);
        SCOPED_TRACE(OverlayGate::Name(member));
        CharacterWorld t;
        t.AddFloor();
        t.AddPlayer({0, 0, 0});
        t.Settle();
        // The overlay goes up after settling, so the character is grounded and the overlay alone
        // blocks the jump. It comes down at the end of each pass, leaving the next member to be
        // tested by itself.
        OverlayUp up(member);
        int pressed = 0;
        t.motor->OnJumpPressed.AddListener([&] { ++pressed; });
        // The press enters through the overload that takes an input callback, unlike the direct
        // OnJump() calls above.
        CallbackContext started;
        started.phase = InputActionPhase::Started;
        t.motor->OnJump(started);
        EXPECT_EQ(pressed, 0);
        // Movement is held too, while gravity keeps acting.
        const Vector3 before = t.feet();
        t.motor->SetAxisMove({0, 1});
        // Unblocked, half a second at 6 per second would cover 3 units, so a near-zero shift
        // proves the hold.
        t.Run(0.5);
        EXPECT_NEAR(Horizontal(before, t.feet()), 0, 1e-4f);
    }
}

TEST(RobloxController, FallingFreezingAndPushing) {
    {
        SCOPED_TRACE("off a ledge the fall is a constant 9.81 per second");
        CharacterWorld t;
        // The ledge reaches 1 unit from its middle, and 0.3 s of walking covers 1.8, enough to
        // leave it.
        t.AddFloor(10, {2, 1, 2});
        t.AddFloor(0);
        t.AddPlayer({0, 10, 0});
        t.Settle();
        t.motor->SetAxisMove({0, 1});
        t.Run(0.3);  // walks off the 2-wide ledge
        t.motor->SetAxisMove({});
        const float y0 = t.feet().y;
        // These bounds make the measurement valid: the fall has begun, and from above 4 a further
        // drop of about 2.35 cannot reach the lower floor.
        ASSERT_LT(y0, 10.0f - 0.1f);
        ASSERT_GT(y0, 4.0f);
        t.Run(0.24, 0.02);  // twelve steps of 0.02 s
        const float fallen = y0 - t.feet().y;
        // Constant speed gives 2.35 units in 0.24 s, whereas acceleration from rest would give
        // only about 0.28, so the two cannot be confused.
        EXPECT_NEAR(fallen, 9.81f * 0.24f, 0.01f);
    }
    {
        SCOPED_TRACE("below height 0 the character freezes");
        CharacterWorld t;
        t.AddPlayer({0, -5, 0});
        t.Frame();
        // There is no floor here, so an unchanged position shows that gravity is held as well as
        // the input.
        const Vector3 at = t.player->transform().position();
        t.motor->SetAxisMove({1, 0});
        t.Run(1);
        EXPECT_EQ(t.player->transform().position(), at);
    }
    {
        SCOPED_TRACE("a tilted push moves sideways until the landing");
        CharacterWorld t;
        t.AddFloor();
        t.AddPlayer({0, 0, 0});
        t.Settle();
        t.motor->Push(Vector3{1, 1, 0}.normalized(), 2);
        t.Run(0.3);
        const float x1 = t.feet().x;
        EXPECT_GT(x1, 0.5f);
        EXPECT_GT(t.feet().y, 0.5f);
        t.Run(2);
        const float landedX = t.feet().x;
        // By now the character has landed; any sideways speed left over would show up as drift in
        // this extra half second.
        t.Run(0.5);
        EXPECT_FALSE(t.motor->isJump());
        EXPECT_NEAR(t.feet().x, landedX, 1e-3f) << "the landing clears the sideways push";
    }
}

TEST(RobloxController, ReturnRaisesOnDieBeforeMoving) {
    CharacterWorld t;
    t.AddFloor();
    t.AddPlayer({0, 0, 0});
    t.Settle();
    std::vector<std::pair<bool, Vector3>> seen;
    // The listener records where the player is at the moment of the event, which is what reveals
    // the order of event and move.
    t.motor->OnDie.AddListener([&](bool died) { seen.push_back({died, t.player->transform().position()}); });
    const Vector3 before = t.player->transform().position();
    t.motor->ReturnToCheckPoint({5, 1, 5});
    ASSERT_EQ(seen.size(), 1u);
    // False marks a return, as opposed to a death.
    EXPECT_FALSE(seen[0].first);
    EXPECT_EQ(seen[0].second, before);
    EXPECT_EQ(t.player->transform().position(), (Vector3{5, 1, 5}));
    EXPECT_TRUE(t.mover->enabled());
}

TEST(GroundCheck, TwoPausesEndHalfASecondAfterTheFirst) {
    CharacterWorld t;
    t.AddFloor();
    t.AddPlayer({0, 0, 0});
    t.Settle();
    ASSERT_TRUE(t.probe->IsGrounded());
    t.probe->Pause();
    t.Run(0.3, 0.02);
    t.probe->Pause();
    // The first pause began at 0 and the second at 0.3. At 0.46 the probe is still held, and at
    // 0.52 it is free; a pause restarted by the second call would have lasted until 0.8.
    t.Run(0.16, 0.02);
    EXPECT_FALSE(t.probe->IsGrounded());
    t.Run(0.06, 0.02);
    EXPECT_TRUE(t.probe->IsGrounded()) << "the first routine's end clears the pause";
}

TEST(GroundCheck, StartsDisabledAndTriggersDoNotGroundIt) {
    CharacterWorld t;
    // The box is 100 units on each side, so a player at height 10 is deep inside it and the probe
    // cannot miss it.
    auto* sea = t.AddBox("Sea", {0, 0, 0}, {100, 100, 100});
    sea->SetIsTrigger(true);
    t.AddPlayer({0, 10, 0}, /*enableProbe=*/false);
    EXPECT_FALSE(t.probe->enabled()) << "only the set-up enables the probe";
    t.probe->SetEnabled(true);
    t.Frame(0.02);
    EXPECT_FALSE(t.probe->IsGrounded()) << "a trigger volume is not ground";
}
