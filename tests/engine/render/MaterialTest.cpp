/*
 * Checks materials as bags of named properties, the library that shares them between renderers,
 * and the JSON that describes them in material documents and scenes. Renderers that take a
 * material by name point at one shared object, until a renderer asks for its own copy. The fixture
 * registers the component types that scene loading needs and captures the log, because bad names
 * are reported there and not by a return value.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/render/Renderers.h"

using namespace brisko;

namespace {
class MaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreTypes();
        RegisterRenderTypes();
        _previous = Log::SetLogger(log);
    }
    void TearDown() override { Log::SetLogger(_previous); }
    std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
    std::shared_ptr<ILogger> _previous;
};
}  // namespace

TEST_F(MaterialTest, NamedPropertiesWithDefaultsAndTheMainColour) {
    Material m("Character");
    EXPECT_FALSE(m.HasProperty("_BodyColor"));
    // Reading an unset property gives a default instead of failing: white for a colour, 0 for a
    // float, null for a texture.
    EXPECT_EQ(m.GetColor("_BodyColor"), Color::white());
    EXPECT_EQ(m.GetFloat("_WavesTime"), 0.0f);
    EXPECT_EQ(m.GetTexture("_FaceMask"), nullptr);
    m.SetColor("_BodyColor", {0.1f, 0.2f, 0.3f, 1});
    m.SetFloat("_WavesTime", 2.5f);
    m.SetVector("_CutPosition", {1, 2, 3, 0});
    m.SetTexture("_FaceMask", MaterialLibrary::Texture("face:3"));
    EXPECT_EQ(m.GetColor("_BodyColor"), (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(m.GetFloat("_WavesTime"), 2.5f);
    EXPECT_EQ(m.GetVector("_CutPosition"), (Vector4{1, 2, 3, 0}));
    EXPECT_EQ(m.GetTexture("_FaceMask"), MaterialLibrary::Texture("face:3"));
    EXPECT_TRUE(m.HasProperty("_FaceMask"));
    // The lit and unlit shaders draw with "_MainColor", else "_Color".
    EXPECT_EQ(m.MainColor(), Color::white());
    m.SetColor("_Color", Color::red());
    EXPECT_EQ(m.MainColor(), Color::red());
    m.SetColor("_MainColor", Color::blue());
    // "_Color" is still red here, so this shows that "_MainColor" takes precedence when both are
    // set.
    EXPECT_EQ(m.MainColor(), Color::blue());
}

TEST_F(MaterialTest, RenderersShareLibraryMaterialsUntilOneTakesItsOwnCopy) {
    World w;
    auto make = [&](const char* name) {
        auto* r = w.CreateGameObject(name)->AddComponent<MeshRenderer>();
        r->SetSharedMaterial(MaterialLibrary::Get(w, "CharacterBody"));
        return r;
    };
    auto* a = make("A");
    auto* b = make("B");
    ASSERT_EQ(a->sharedMaterial(), b->sharedMaterial());
    EXPECT_EQ(a->sharedMaterial()->shader, "Character");
    EXPECT_TRUE(a->sharedMaterial()->HasProperty("_FaceMask"));

    // Changing the shared material changes both; a renderer's own copy changes only it.
    a->sharedMaterial()->SetColor("_BodyColor", Color::green());
    EXPECT_EQ(b->sharedMaterial()->GetColor("_BodyColor"), Color::green());
    // The first call makes the copy and later calls return that same one. Pointers fetched through
    // sharedMaterial() of another renderer keep showing the library's object, which stays green
    // when the copy turns red.
    auto own = a->material();
    EXPECT_NE(own, b->sharedMaterial());
    EXPECT_EQ(a->material(), own);  // made once
    own->SetColor("_BodyColor", Color::red());
    EXPECT_EQ(b->sharedMaterial()->GetColor("_BodyColor"), Color::green());
    EXPECT_EQ(own->GetTexture("_FaceMask"), b->sharedMaterial()->GetTexture("_FaceMask"));  // textures shared

    // Slots: setting slot 2 grows the list; materials() copies each slot for this renderer.
    b->SetSharedMaterialAt(2, MaterialLibrary::Get(w, "Hair"));
    // Slot 0 keeps its material, and the skipped slot 1 is filled with null, so code that walks
    // the slots must expect gaps.
    EXPECT_EQ(b->sharedMaterials().size(), 3u);
    EXPECT_EQ(b->SharedMaterialAt(1), nullptr);
    // Keep the library's pointer before materials() makes the copies, so there is something to
    // compare with.
    auto shared0 = b->sharedMaterial();
    auto& mine = b->materials();
    EXPECT_NE(mine[0], shared0);
    EXPECT_EQ(mine[2]->MainColor(), MaterialLibrary::Get(w, "Hair")->MainColor());
}

TEST_F(MaterialTest, BadMaterialDocumentsAreReportedAndLoseNothing) {
    Material m("Lit");
    std::string error;
    EXPECT_FALSE(m.Read(nlohmann::json::array(), error));
    EXPECT_FALSE(m.Read(nlohmann::json::parse(R"({"textures": {"_MainTex": "sprite:nope"}})"), error));
    // The message has to name the texture that could not be found, so the author of a document can
    // locate it.
    EXPECT_NE(error.find("sprite:nope"), std::string::npos);
    EXPECT_FALSE(m.Read(nlohmann::json::parse(R"({"colors": {"_Color": "blue-ish"}})"), error));
    EXPECT_EQ(m.shader, "Lit");
    EXPECT_TRUE(m.Read(nlohmann::json::parse(R"({"shader": "Unlit", "colors": {"_Color": "#FF0000"}, "floats": {"_Deep": 2}})"),
                       error));
    EXPECT_EQ(m.shader, "Unlit");
    // The document holds the integer 2, which must be accepted for a float property.
    EXPECT_EQ(m.GetFloat("_Deep"), 2.0f);

    // A missing library material or one named with a path is an error and a plain lit material.
    World w;
    // An unknown name, a name that climbs out of its folder and an empty one. The log is cleared
    // in each round, so the count of one applies per name.
    for (const char* name : {"NoSuchMaterial", "../scenes/build", ""}) {
        log->Clear();
        auto got = MaterialLibrary::Get(w, name);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(got->shader, "Lit");
        EXPECT_EQ(log->Count(LogLevel::Error), 1u) << name;
    }
    // The fallback is kept under the missing name, so asking again returns the same object.
    EXPECT_EQ(MaterialLibrary::Get(w, "NoSuchMaterial"), MaterialLibrary::Get(w, "NoSuchMaterial"));  // reported once
}

TEST_F(MaterialTest, SceneRenderersNameTheirMaterialsAndPrimitives) {
    World w;
    // The box is 1 high and centred at y = -0.5, so it spans -1 to 0 and its top touches the
    // object's origin. The mask's four numbers become vertex colours: red 1 on each vertex, alpha
    // 1 on the front alone.
    w.LoadSceneNow(nlohmann::json::parse(R"({"objects": [
      {"name": "Box", "components": [
        {"type": "MeshFilter", "_primitive": "box", "_size": [2, 1, 1], "_center": [0, -0.5, 0],
         "_mask": [1, 0, 0, 1]},
        {"type": "MeshRenderer", "_materials": ["CharacterBody", "Hair"]}]},
      {"name": "Odd", "components": [{"type": "MeshFilter", "_primitive": "teapot"}]}]})"),
                   "s", -1);
    auto* filter = w.Find("Box")->GetComponent<MeshFilter>();
    auto mesh = filter->mesh();
    ASSERT_TRUE(mesh);
    EXPECT_NEAR(mesh->GetBounds().max.y, 0.0f, 1e-5f);  // hangs below its object: a limb's joint
    EXPECT_NEAR(mesh->GetBounds().size().x, 2.0f, 1e-5f);
    // The loop below uses one index for both colours and normals, so a short colour list must stop
    // the test here.
    ASSERT_EQ(mesh->colors.size(), mesh->vertices.size());
    // The face region is only the front side.
    size_t front = 0;
    for (size_t i = 0; i < mesh->colors.size(); ++i) {
        EXPECT_EQ(mesh->colors[i].r, 1.0f);
        if (mesh->colors[i].a > 0) {
            ++front;
            EXPECT_GT(mesh->normals[i].z, 0.9f);
        }
    }
    // Four corners with a normal along +z: each side of the box has its own vertices, so the mask
    // does not bleed onto neighbouring sides.
    EXPECT_EQ(front, 4u);
    auto* r = w.Find("Box")->GetComponent<MeshRenderer>();
    ASSERT_EQ(r->sharedMaterials().size(), 2u);
    EXPECT_EQ(r->sharedMaterial(), MaterialLibrary::Get(w, "CharacterBody"));
    // Cleared after loading, so the error found below must come from the mesh() call: an unknown
    // primitive is reported when the mesh is asked for, and the result is null.
    log->Clear();
    EXPECT_EQ(w.Find("Odd")->GetComponent<MeshFilter>()->mesh(), nullptr);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "teapot"));
}
