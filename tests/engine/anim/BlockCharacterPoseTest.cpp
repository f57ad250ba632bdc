#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/anim/BlockCharacterPose.h"

using namespace brisko;

namespace {

/// The block character's shape: root > Model > parts, feet under their legs.
struct Character {
    GameObject* root;
    Animator* animator;
    BlockCharacterPose* pose;
    Transform* Part(const char* name) { return root->transform().Find(std::string("Model/") + name); }
};

Character MakeCharacter(World& w, std::vector<std::string> parts = {"Head", "Torso", "LeftArm", "RightArm", "LeftLeg",
                                                                     "RightLeg", "Hair"}) {
    auto* root = w.CreateGameObject("Player");
    auto* model = w.CreateGameObject("Model", &root->transform());
    for (auto& p : parts) {
        auto* go = w.CreateGameObject(p, &model->transform());
        if (p == "LeftLeg") w.CreateGameObject("LeftFoot", &go->transform())->transform().SetLocalPosition({0, -0.8f, 0});
        if (p == "RightLeg") w.CreateGameObject("RightFoot", &go->transform())->transform().SetLocalPosition({0, -0.8f, 0});
    }
    auto* a = root->AddComponent<Animator>();
    auto* pose = root->AddComponent<BlockCharacterPose>();
    return {root, a, pose};
}

float PitchOf(Transform* t) {
    float x = t->localEulerAngles().x;
    return x > 180 ? x - 360 : x;
}

}  // namespace

TEST(BlockCharacterPose, PositiveSwingMovesTheLowerEndBackwards) {
    // The sign the pose angles are written in: +x turns a hanging limb's end towards -z.
    Vector3 end = Quaternion::Euler(30, 0, 0) * Vector3{0, -1, 0};
    EXPECT_LT(end.z, 0.0f);
    EXPECT_LT(end.y, 0.0f);
}

TEST(BlockCharacterPose, RunSwingsLegsAgainstEachOtherAndFadesIn) {
    World w;
    auto c = MakeCharacter(w);
    w.Step(3, 0.02);
    EXPECT_LT(std::fabs(c.pose->pose().leftLeg), 1e-4f) << "idle keeps the legs still";

    c.animator->SetBool("Run", true);
    // 0.15 s fade: at 0.06 s the swing is at 40 %; after the fade it is whole.
    w.Step(3, 0.02);
    EXPECT_NEAR(c.pose->runWeight(), 0.4f, 1e-5f);
    w.Step(10, 0.02);
    EXPECT_FLOAT_EQ(c.pose->runWeight(), 1.0f);

    // A quarter of the 0.6 s cycle puts the legs at their widest.
    c.animator->Play("Run", 0, 0.25f);
    w.Frame(0.0);
    const auto& p = c.pose->pose();
    EXPECT_NEAR(p.leftLeg, -40.0f, 1e-3f);
    EXPECT_NEAR(p.rightLeg, 40.0f, 1e-3f);
    EXPECT_NEAR(p.leftArm, 35.0f, 1e-3f) << "arms swing against their legs";
    EXPECT_NEAR(PitchOf(c.Part("LeftLeg")), -40.0f, 1e-2f);
    EXPECT_NEAR(PitchOf(c.Part("RightLeg")), 40.0f, 1e-2f);
    EXPECT_NEAR(PitchOf(c.Part("LeftLeg/LeftFoot")), 0.0f, 1e-3f) << "a foot under its leg is carried, not turned";

    // Turning right lengthens the left (outer) stride and leans the torso into the turn.
    c.animator->SetFloat("Blend", 1.0f);
    c.animator->Play("Run", 0, 0.25f);
    w.Frame(0.0);
    EXPECT_NEAR(p.leftLeg, -40.0f * 1.35f, 1e-3f);
    EXPECT_NEAR(p.rightLeg, 40.0f * 0.65f, 1e-3f);
    EXPECT_NEAR(p.torsoRoll, -10.0f, 1e-4f);

    c.animator->SetBool("Run", false);
    w.Step(10, 0.02);
    EXPECT_FLOAT_EQ(c.pose->runWeight(), 0.0f);
    EXPECT_EQ(c.animator->currentStateName(), "Idle");
}

TEST(BlockCharacterPose, JumpRaisesTheArmsOverTheRun) {
    World w;
    auto c = MakeCharacter(w);
    c.animator->SetBool("Run", true);
    c.animator->SetBool("Jump", true);
    w.Step(15, 0.02);  // past the fade and half the 0.5 s jump state
    EXPECT_FLOAT_EQ(c.pose->jumpWeight(), 1.0f);
    EXPECT_FLOAT_EQ(c.pose->runWeight(), 0.0f) << "in the air the run swing lets go";
    EXPECT_NEAR(c.pose->pose().leftArm, -150.0f, 1e-3f);
    EXPECT_NEAR(c.pose->pose().rightLeg, 20.0f, 1e-3f);
    Vector3 hand = c.Part("LeftArm")->localRotation() * Vector3{0, -1, 0};
    EXPECT_GT(hand.y, 0.5f) << "the arm points up";
}

TEST(BlockCharacterPose, MissingPartsAndMissingAnimatorAreHarmless) {
    World w;
    auto c = MakeCharacter(w, {"LeftLeg"});
    EXPECT_EQ(c.pose->part(BlockCharacterPose::Head), nullptr);
    ASSERT_NE(c.pose->part(BlockCharacterPose::LeftFoot), nullptr);
    c.animator->SetBool("Run", true);
    w.Step(20, 0.02);
    EXPECT_GT(c.pose->runWeight(), 0.99f);

    auto* lone = w.CreateGameObject("lone")->AddComponent<BlockCharacterPose>();
    w.Step(2, 0.02);
    EXPECT_FLOAT_EQ(lone->runWeight(), 0.0f);
}
