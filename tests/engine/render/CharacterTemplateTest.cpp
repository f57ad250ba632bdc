/*
 * Loads the BlockCharacter template into a world and checks its joint hierarchy and the look
 * component that dresses it. The fixture instantiates a fresh character for each test and captures
 * the log, so errors raised while loading can be counted. Changes to the look's fields show on the
 * parts and materials once Apply has run.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimTypes.h"
#include "engine/render/CharacterLook.h"

using namespace brisko;

namespace {
class CharacterTemplate : public ::testing::Test {
protected:
    // Types are registered before the template is loaded, since its components are created by
    // type. The logger is swapped before loading too, or load errors would miss the count. A
    // failed ASSERT here skips the test body, so tests can use root and look without checking
    // them; the world owns both objects.
    void SetUp() override {
        RegisterCoreTypes();
        RegisterRenderTypes();
        RegisterAnimTypes();
        _previous = Log::SetLogger(log);
        auto tpl = world.LoadTemplate("BlockCharacter");
        ASSERT_TRUE(tpl);
        root = world.Instantiate(*tpl);
        ASSERT_TRUE(root);
        look = root->GetComponent<BlockCharacterLook>();
        ASSERT_TRUE(look);
    }
    void TearDown() override { Log::SetLogger(_previous); }
    Transform* Part(const char* path) { return root->transform().Find(path); }
    std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
    std::shared_ptr<ILogger> _previous;
    World world;
    GameObject* root = nullptr;
    BlockCharacterLook* look = nullptr;
};
}  // namespace

TEST_F(CharacterTemplate, PartsHangFromTheirJointsUnderTheModel) {
    EXPECT_EQ(log->Count(LogLevel::Error), 0u);
    struct Case {
        const char* path;
        bool hangs;  // the mesh lies below the joint (limbs); else above it
    };
    const Case parts[] = {{"Model/Head", false},         {"Model/Torso", false},        {"Model/LeftArm", true},
                          {"Model/RightArm", true},      {"Model/LeftLeg", true},       {"Model/RightLeg", true},
                          {"Model/LeftLeg/LeftFoot", true}, {"Model/RightLeg/RightFoot", true}};
    for (auto& p : parts) {
        Transform* t = Part(p.path);
        ASSERT_TRUE(t) << p.path;
        for (int s = 0; s < BlockCharacterLook::kSetCount; ++s) {
            Transform* set = t->Find(BlockCharacterLook::SetName(s));
            ASSERT_TRUE(set) << p.path << " " << s;
            auto* filter = set->gameObject().GetComponent<MeshFilter>();
            ASSERT_TRUE(filter && filter->mesh()) << p.path;
            // These bounds are in the mesh's own space, where y = 0 stands for the joint. A mesh
            // that is centred there would swing about its middle.
            Bounds b = filter->mesh()->GetBounds();
            if (p.hangs)
                EXPECT_NEAR(b.max.y, 0.0f, 1e-4f) << p.path;  // the joint is the top of the box
            else
                EXPECT_NEAR(b.min.y, 0.0f, 1e-4f) << p.path;
        }
    }
    // Feet reach the ground at the root, and a swing about x at the hip moves the foot.
    Transform* foot = Part("Model/LeftLeg/LeftFoot");
    EXPECT_NEAR(foot->position().y - 0.12f, 0.0f, 0.01f);
    Vector3 before = foot->position();
    Part("Model/LeftLeg")->SetLocalRotation(Quaternion::Euler(30, 0, 0));
    // Turning by 30 degrees moves a point at distance L from the hip axis by 2 * L * sin(15°),
    // about 0.52 L. Passing 0.2 therefore needs the foot joint roughly 0.39 or more from the hip,
    // and a foot that is a child of the leg.
    EXPECT_GT((foot->position() - before).magnitude(), 0.2f);
    EXPECT_TRUE(Part("Model/Head/Hair/Style0"));
    EXPECT_TRUE(Part("Model/Head/Hair/Style7"));
}

TEST_F(CharacterTemplate, TheLookShowsOneSetOneHairStyleAndColoursItsOwnMaterial) {
    auto shared = MaterialLibrary::Get(world, "CharacterBody");
    look->set = 1;
    look->hairStyle = 4;
    look->face = 12;
    look->bodyColor = {0.5f, 0.25f, 0.1f, 1};
    look->Apply();
    EXPECT_FALSE(Part("Model/Torso/Male")->gameObject().activeSelf());
    EXPECT_TRUE(Part("Model/Torso/Female")->gameObject().activeSelf());
    EXPECT_FALSE(Part("Model/Torso/Pomni")->gameObject().activeSelf());
    for (int i = 0; i < BlockCharacterLook::kHairStyles; ++i)
        EXPECT_EQ(Part(("Model/Head/Hair/Style" + std::to_string(i)).c_str())->gameObject().activeSelf(), i == 4);

    // One copy of the body material on every body renderer of both sets; the library's stays.
    auto body = look->BodyRenderers(0);
    auto female = look->BodyRenderers(1);
    ASSERT_GE(body.size(), 8u);
    body.insert(body.end(), female.begin(), female.end());
    auto mat = body.front()->sharedMaterial();
    EXPECT_NE(mat, shared);
    for (auto* r : body) EXPECT_EQ(r->sharedMaterial(), mat);
    EXPECT_EQ(mat->GetColor("_BodyColor"), (Color{0.5f, 0.25f, 0.1f, 1}));
    // Compares pointers, so the library must hand out the same texture object for the same name.
    EXPECT_EQ(mat->GetTexture("_FaceMask"), MaterialLibrary::Texture("face:12"));
    EXPECT_NE(shared->GetColor("_BodyColor"), mat->GetColor("_BodyColor"));
    // Applying again reuses the copy; indices out of range come into range.
    look->set = 9;
    look->hairStyle = -3;
    look->Apply();
    EXPECT_EQ(body.front()->sharedMaterial(), mat);
    EXPECT_TRUE(Part("Model/Torso/Pomni")->gameObject().activeSelf());
    EXPECT_TRUE(Part("Model/Head/Hair/Style0")->gameObject().activeSelf());
}
