/*
 * Checks OceanPart, which answers height, underwater and volume queries from a height map, on a
 * tile whose values can be worked out by hand. A query turns the object's x and z into a pixel and
 * the pixel's brightness into a water height; a volume query then goes on down to the terrain. The
 * bool argument reports separately whether an answer could be given. The last test moves a
 * camera's near plane with held keys.
 */
#include <memory>

#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "game/sea/ocean/OceanPart.h"
#include "game/sea/ocean/field.h"
#include "tests/game/sea/SeaWorld.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// A 10 × 10 height map over the square −5..5 around (0, 2, 0), amplitude 4, all grey 128
// except one white pixel at (7, 3).
struct HeightMapWorld {
    World w;
    GameObject* tile = nullptr;
    OceanPart* part = nullptr;
    std::shared_ptr<RenderTexture> texture = std::make_shared<RenderTexture>(10, 10);
    // Base height 2 plus amplitude 4 times the brightness: grey gives about 4.008, the white pixel
    // 2 + 4 = 6.
    static constexpr float kGrey = 2 + 4 * (128 / 255.0f);

    HeightMapWorld() {
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) texture->image().SetPixel(x, y, Color32{128, 128, 128, 255});
        texture->image().SetPixel(7, 3, Color32{255, 255, 255, 255});
        tile = w.CreateGameObject("Tile");
        tile->SetActive(false);  // fields first, as a scene gives them, then Awake takes the borders
        tile->transform().SetPosition({0, 2, 0});
        part = tile->AddComponent<OceanPart>();
        SetFields(*part, {{"_half", 5}, {"_wavesAmplitude", 4}});
        part->SetWavesHeight(texture);
        tile->SetActive(true);
    }
    Transform& At(Vector3 p) {
        GameObject* go = w.CreateGameObject("Probe");
        go->transform().SetPosition(p);
        return go->transform();
    }
};

TEST(OceanPart, OutsideTheTileEveryQueryFails) {
    HeightMapWorld hm;
    // The borders count as outside: x = 5 and z = -5 lie exactly on them and fail as well. Before
    // each query result is set to true, so the call has to write false itself.
    for (Vector3 p : {Vector3{5, 0, 0}, Vector3{-5.5f, 0, 1}, Vector3{0, 0, 7}, Vector3{1, 0, -5}}) {
        bool result = true;
        EXPECT_EQ(hm.part->GetHeight(hm.At(p), result), 0.0f);
        EXPECT_FALSE(result);
        EXPECT_FALSE(hm.part->objectInside());
        EXPECT_EQ(hm.part->x, 0);
        EXPECT_EQ(hm.part->z, 0);
        result = true;
        EXPECT_FALSE(hm.part->ObjectIsUnderWater(hm.At(p), result));
        EXPECT_FALSE(result);
        result = true;
        EXPECT_TRUE(hm.part->GetVolumePoints(hm.At(p), result).empty());
        EXPECT_FALSE(result);
    }
}

TEST(OceanPart, HeightComesFromTheLuminanceOfTheObjectsPixel) {
    HeightMapWorld hm;
    bool result = false;
    // x = 10 × (2.5 + 5) / 10 = 7.5 → 7; z = 10 × (−1.5 + 5) / 10 = 3.5 → 3.
    EXPECT_NEAR(hm.part->GetHeight(hm.At({2.5f, -30, -1.5f}), result), 6, 1e-5f);
    EXPECT_TRUE(result);
    EXPECT_EQ(hm.part->x, 7);
    EXPECT_EQ(hm.part->z, 3);
    // x = -4.9 maps to 0.1 and z = 4.9 to 9.9, which are cut to 0 and 9, the first and the last
    // pixel.
    EXPECT_NEAR(hm.part->GetHeight(hm.At({-4.9f, 0, 4.9f}), result), HeightMapWorld::kGrey, 1e-5f);
    EXPECT_EQ(hm.part->x, 0);
    EXPECT_EQ(hm.part->z, 9);

    EXPECT_TRUE(hm.part->ObjectIsUnderWater(hm.At({2.5f, 5.9f, -1.5f}), result));
    EXPECT_TRUE(result);
    // Dry is an answer too: the call returns false while result stays true.
    EXPECT_FALSE(hm.part->ObjectIsUnderWater(hm.At({2.5f, 6.1f, -1.5f}), result));
    EXPECT_TRUE(result);
}

TEST(OceanPart, VolumePointsReachDownToTheTerrain) {
    HeightMapWorld hm;
    GameObject* ground = hm.w.CreateGameObject("Ground");
    ground->tag = "Terrain";
    ground->transform().SetPosition({0, -3.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({20, 1, 20});  // top at −3
    GameObject* rock = hm.w.CreateGameObject("Rock");  // untagged, above the ground: ignored
    rock->transform().SetPosition({0, -1, 0});
    rock->AddComponent<BoxCollider>()->SetSize({20, 0.2f, 20});
    hm.w.Frame(kStep);

    bool result = false;
    // Pixel (4, 4): its diagonal neighbours are all grey.
    const auto points = hm.part->GetVolumePoints(hm.At({-0.5f, 0, -0.5f}), result);
    ASSERT_TRUE(result);
    ASSERT_EQ(points.size(), 8u);
    // The four surface points come first, 0.01 above the water, then the four below them in the
    // same order, 0.5 above the terrain's top at -3.
    const Vector3 expect[4] = {{-1.5f, 0, -1.5f}, {-1.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -1.5f}};
    for (int k = 0; k < 4; ++k) {
        ExpectNear(points[k], Vector3{expect[k].x, HeightMapWorld::kGrey + 0.01f, expect[k].z});
        ExpectNear(points[4 + k], Vector3{expect[k].x, -2.5f, expect[k].z}, 1e-3f);
    }
    // Dry, or at the edge of the map: nothing.
    EXPECT_TRUE(hm.part->GetVolumePoints(hm.At({-0.5f, 9, -0.5f}), result).empty());
    EXPECT_FALSE(result);
    // x = -4.8 falls into pixel 0, whose diagonal neighbours on one side would have index -1.
    EXPECT_TRUE(hm.part->GetVolumePoints(hm.At({-4.8f, 0, 0}), result).empty());
    EXPECT_FALSE(result);
    // Terrain just under the surface lifts the bottom points over the surface points.
    ground->transform().SetPosition({0, 3.2f, 0});  // top 0.3 under the surface: bottom 0.2 above it
    hm.w.Frame(kStep);
    EXPECT_TRUE(hm.part->GetVolumePoints(hm.At({-0.5f, 0, -0.5f}), result).empty());
    EXPECT_FALSE(result);
}

TEST(CameraField, WAndSMoveTheNearPlaneNeverBelowOne) {
    World w;
    Keyboard& keys = InputSystem::Ensure(w).keyboard();
    auto* cam = w.CreateGameObject("Cam")->AddComponent<Camera>();
    auto* tool = w.CreateGameObject("Tool")->AddComponent<field>();
    SetFields(*tool, {{"_camera", "Cam"}, {"_speed", 2}});
    w.Frame(0.1);
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 1);
    keys.Press("w");
    for (int i = 0; i < 10; ++i) w.Frame(0.1);
    EXPECT_NEAR(cam->nearClipPlane, 3, 1e-4f);
    keys.Release("w");
    keys.Press("s");
    for (int i = 0; i < 5; ++i) w.Frame(0.1);
    EXPECT_NEAR(cam->nearClipPlane, 2, 1e-4f);
    // Speed 2 over ten frames of 0.1 s moved the plane from 1 to 3. These twenty frames would take
    // it from 2 down to -2, so the value 1 below comes from the lower limit.
    for (int i = 0; i < 20; ++i) w.Frame(0.1);
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 1);
    EXPECT_FLOAT_EQ(tool->nearPlane(), 1);
}

}  // namespace
