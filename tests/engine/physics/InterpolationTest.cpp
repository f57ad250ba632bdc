// Motion drawn between physics steps: a transform moved one unit per step under 60 Hz
// frames is drawn where it is between its last two steps; what it carries goes with it;
// teleports and moves outside the steps are drawn as they are; the transform keeps its pose.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/physics/MotionInterpolation.h"

namespace brisko::test {
namespace {

struct StepMover : Component {
    float perStep = 1.0f;
    void FixedUpdate() override { transform().SetPosition(transform().position() + Vector3{perStep, 0, 0}); }
};

struct Stage {
    World world;
    GameObject* mover = world.CreateGameObject("Mover");
    GameObject* rider = world.CreateGameObject("Rider", &mover->transform());
    MotionInterpolation& motion = MotionInterpolation::For(world);
    Stage() {
        mover->AddComponent<StepMover>();
        rider->transform().SetLocalPosition({0, 2, 0});
        motion.Track(mover->transform());
    }
    float DrawnX(GameObject* go) {
        return DrawPoseSystem::DrawnPoint(world, go->transform(), go->transform().position()).x;
    }
};

TEST(MotionInterpolation, DrawsBetweenTheLastTwoStepsEveryFrame) {
    Stage s;
    // Frame k (1/60 s each) has run floor(k * 5 / 6) steps of 1/50 s.
    float lastDrawn = -1;
    int stillFrames = 0;
    for (int k = 1; k <= 24; ++k) {
        const float before = s.mover->transform().position().x;
        s.world.Frame(1.0 / 60);
        const float x = s.mover->transform().position().x;
        if (x == before) ++stillFrames;
        const int steps = (k * 5) / 6;
        ASSERT_FLOAT_EQ(x, static_cast<float>(steps)) << "the simulation is untouched, frame " << k;
        if (steps < 2) continue;
        const float alpha = (k / 60.0f - steps * 0.02f) / 0.02f;
        EXPECT_NEAR(s.DrawnX(s.mover), steps - 1 + alpha, 1e-3) << "frame " << k;
        EXPECT_NEAR(s.DrawnX(s.rider), s.DrawnX(s.mover), 1e-4) << "the rider goes with it";
        EXPECT_GT(s.DrawnX(s.mover), lastDrawn) << "drawn moving in every frame, frame " << k;
        lastDrawn = s.DrawnX(s.mover);
    }
    EXPECT_EQ(stillFrames, 4) << "one frame in six runs no step";
}

TEST(MotionInterpolation, TeleportsMovesOutsideStepsAndUntrackedObjectsAreDrawnAsTheyAre) {
    struct Case {
        const char* what;
        float perStep;
        bool moveInFrame;
    };
    for (const Case& c : {Case{"a teleport", MotionInterpolation::kTeleport + 1, false},
                          Case{"a move outside the steps", 1.0f, true}}) {
        Stage s;
        s.mover->GetComponent<StepMover>()->perStep = c.perStep;
        s.world.Step(10, 1.0 / 60);
        if (c.moveInFrame) s.mover->transform().SetPosition({100, 0, 0});
        EXPECT_FLOAT_EQ(s.DrawnX(s.mover), s.mover->transform().position().x) << c.what;
    }
    Stage s;
    GameObject* other = s.world.CreateGameObject("Other");
    other->AddComponent<StepMover>();
    s.world.Step(10, 1.0 / 60);
    EXPECT_FLOAT_EQ(s.DrawnX(other), other->transform().position().x) << "not tracked";
    s.world.Destroy(s.mover);
    s.world.Step(2, 1.0 / 60);
    EXPECT_EQ(s.motion.tracked(), 0u) << "a destroyed transform drops out";
}

}  // namespace
}  // namespace brisko::test
