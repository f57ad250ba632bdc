/*
 * Checks the sea from single waves up to the mesh laid over them. Expected positions are worked
 * out here from the Gerstner formula and compared with what the ocean gives for one wave, for the
 * mean of three, and for the vertices of a surface mesh. Other tests run the same kind of world
 * through frames of 0.02 s to see what needs time: clock ticks, trigger entries and material
 * properties. Components act during a frame, so a check that follows a moved object needs steps in
 * between.
 */
#include <cmath>
#include <memory>

#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderers.h"
#include "game/sea/ocean/OceanCell.h"
#include "game/sea/ocean/OceanSurface.h"
#include "game/sea/ocean/PlaneDirection.h"
#include "game/sea/ocean/UnderWaterVolume.h"
#include "tests/game/sea/SeaWorld.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

constexpr float kTwoPi = 6.2831855f;

// Three different waves: two diagonal, one along z with an unnormalised direction.
json ThreeWaves() {
    // The amplitude of a wave is steepness / k with k = 2π / wavelength, so these give about 1.91,
    // 0.48 and 0.11, a mean of about 0.83. SeaWorld takes the entries by position.
    return json::array({Wave(1, 1, 0.4f, 30, 3), Wave(0, 2, 0.25f, 12, 1.5f), Wave(-1, 0.3f, 0.1f, 7, 0.8f)});
}

TEST(OceanWaves, OneWaveFollowsTheGerstnerFormula) {
    struct Case {
        Vector2 dir;
        float steep, length, speed, time;
        Vector3 at;
    };
    const Case cases[] = {
        {{1, 0}, 0.5f, 20, 2, 0, {3, 0, 4}},
        {{3, 4}, 0.3f, 10, 1, 1.5f, {-7, 5, 2}},   // direction normalised to (0.6, 0.8)
        {{0, -1}, 1.0f, 6, 4, 2.25f, {0.5f, -3, 11}},
    };
    for (const Case& c : cases) {
        const float k = kTwoPi / c.length;
        const float len = std::sqrt(c.dir.x * c.dir.x + c.dir.y * c.dir.y);
        const Vector2 d{c.dir.x / len, c.dir.y / len};
        // The y of the direction pairs with world z, and at.y has no part in the phase. Second
        // case: k ≈ 0.628, 0.6 × −7 + 0.8 × 2 = −2.6, less 1 × 1.5 of travel is −4.1, so f ≈
        // −2.58.
        const float f = k * (d.x * c.at.x + d.y * c.at.z - c.speed * c.time);
        const float a = c.steep / k;
        // If the 99 were used, the amplitude at length 20 would be about 315 instead of 1.6, so a
        // mix-up with the separate argument fails clearly.
        GerstnerData data{c.dir, 99.0f, c.length, c.speed};  // its own steepness is not used
        const Vector3 o = Ocean::GerstnerWavePointPosition(c.at, c.time, data, c.steep);
        ExpectNear(o, Vector3{d.x * a * std::cos(f), a * std::sin(f), d.y * a * std::cos(f)});
    }
}

TEST(OceanWaves, ZeroDirectionBobsTheWholeSurfaceAndNoWavelengthMakesNoWave) {
    GerstnerData still{{0, 0}, 0.5f, 20, 2};
    const float k = kTwoPi / 20;
    // With no direction the position drops out: the phase is k × (−2 × 1.3) ≈ −0.82 at both points
    // and the height about −1.16. Dividing the zero vector by its length would give NaN instead.
    const Vector3 a = Ocean::GerstnerWavePointPosition({0, 0, 0}, 1.3f, still, 0.5f);
    const Vector3 b = Ocean::GerstnerWavePointPosition({40, 7, -13}, 1.3f, still, 0.5f);
    ExpectNear(a, Vector3{0, 0.5f / k * std::sin(-k * 2 * 1.3f), 0});
    ExpectNear(a, b);

    // A length of 0 would divide by zero in 2π / length, and a negative one is no wavelength; both
    // must give a zero offset.
    for (float length : {0.0f, -5.0f}) {
        GerstnerData broken{{1, 0}, 0.5f, length, 2};
        const Vector3 o = Ocean::GerstnerWavePointPosition({3, 0, 4}, 1, broken, 0.5f);
        EXPECT_TRUE(std::isfinite(o.y));
        ExpectNear(o, Vector3{});
    }
}

TEST(OceanWaves, WaterPositionAveragesTheThreeWavesOverTheCalmPlane) {
    SeaWorld sea(ThreeWaves());
    sea.clock->SetNewTime(2.5f);
    GerstnerData w[3];
    const json waves = ThreeWaves();
    for (int i = 0; i < 3; ++i)
        w[i] = GerstnerData{{waves[i]["direction"][0].get<float>(), waves[i]["direction"][1].get<float>()},
                            waves[i]["steepness"].get<float>(), waves[i]["wavelength"].get<float>(),
                            waves[i]["speed"].get<float>()};
    const Vector3 p{5, 0, -9};
    Vector3 sum{};
    // Each wave is taken at the same undisturbed point and the offsets are added afterwards.
    // Feeding one wave's result into the next would change the phases.
    for (auto& g : w) sum = sum + Ocean::GerstnerWavePointPosition(p, 2.5f, g, g.steepness);
    ExpectNear(sea.ocean->WaterPosition(p, 0), Vector3{p.x + sum.x / 3, 8 + sum.y / 3, p.z + sum.z / 3});

    // The height is absolute: the input height takes no part.
    ExpectNear(sea.ocean->WaterPosition({5, 100, -9}, 0), sea.ocean->WaterPosition({5, -40, -9}, 0));
}

TEST(OceanWaves, DeltaFlattensAndLowersTheSeaOrLeavesThePointAlone) {
    SeaWorld sea(ThreeWaves());
    sea.clock->SetNewTime(1.0f);
    const json waves = ThreeWaves();
    float mean = 0;
    for (auto& wv : waves) mean += wv["steepness"].get<float>() / (kTwoPi / wv["wavelength"].get<float>());
    mean /= 3;

    // Larger than the mean amplitude: the input comes back unchanged.
    const Vector3 p{2, 3.5f, 7};
    // The tolerance of 0 demands the exact input, with its own height of 3.5 and not the sea's 8.
    ExpectNear(sea.ocean->WaterPosition(p, mean * 1.01f), p, 0);

    // Half the mean amplitude: every wave at half steepness, and the plane lowered by delta.
    const float delta = mean / 2;
    Vector3 sum{};
    for (auto& wv : waves) {
        // The struct's steepness can stay 0 because the halved value goes in as the last argument,
        // which is the one that sets the amplitude.
        GerstnerData g{{wv["direction"][0].get<float>(), wv["direction"][1].get<float>()}, 0,
                       wv["wavelength"].get<float>(), wv["speed"].get<float>()};
        sum = sum + Ocean::GerstnerWavePointPosition(p, 1.0f, g, wv["steepness"].get<float>() * 0.5f);
    }
    ExpectNear(sea.ocean->WaterPosition(p, delta), Vector3{p.x + sum.x / 3, 8 + sum.y / 3 - delta, p.z + sum.z / 3});

    // A flat sea with a negative delta has nothing to scale and only rises.
    SeaWorld flat;
    // The mean amplitude is 0 here, so a ratio of delta to it would not be finite. The height must
    // still come out as 8 − (−0.5) = 8.5.
    const Vector3 r = flat.ocean->WaterPosition({1, 0, 1}, -0.5f);
    EXPECT_TRUE(std::isfinite(r.y));
    ExpectNear(r, Vector3{1, 8.5f, 1});
}

TEST(OceanWaves, ClockAdvancesEveryStepAndTellsMaterialsEvery61st) {
    SeaWorld sea(ThreeWaves());
    auto mat = std::make_shared<Material>("Unlit");
    sea.clock->waveMtls().push_back(SeaMaterial(mat));
    // Sixty steps bring the clock to 1.2 and write nothing to the material. Step 61 writes 1.22,
    // which stays there while the clock runs on to 2.42 at step 121; step 122 writes 2.44.
    sea.Steps(60);
    EXPECT_NEAR(sea.clock->GetTime(), 60 * 0.02f, 1e-4f);
    EXPECT_FALSE(mat->HasProperty("_WavesTime"));
    sea.Steps(1);
    EXPECT_NEAR(mat->GetFloat("_WavesTime"), 61 * 0.02f, 1e-4f);
    EXPECT_NEAR(sea.clock->TimeG(), 61 * 0.02f, 1e-4f);
    sea.Steps(60);
    EXPECT_NEAR(mat->GetFloat("_WavesTime"), 61 * 0.02f, 1e-4f);
    sea.Steps(1);
    EXPECT_NEAR(mat->GetFloat("_WavesTime"), 122 * 0.02f, 1e-3f);

    auto log = std::make_shared<CapturingLogger>();
    // The old logger goes back before the checks, so the capture holds the messages of this one
    // call and later output goes where it did before.
    auto old = Log::SetLogger(log);
    sea.clock->SetNewTime(5);
    Log::SetLogger(old);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Update wave time to 5"));
    EXPECT_EQ(sea.clock->GetTime(), 5.0f);
    // The waves move with the clock.
    SeaWorld still(ThreeWaves(), false);
    // With no clock attached the wave time reads 0, which gives other tests a sea with standing
    // waves.
    EXPECT_EQ(still.ocean->WaveTime(), 0.0f);
}

TEST(OceanSingleton, FirstStaysAndEveryOceanObjectSwitchesOff) {
    SeaWorld sea;
    EXPECT_EQ(Ocean::Instance.get(), sea.ocean);
    EXPECT_FALSE(sea.oceanObject->activeSelf());
    GameObject* other = sea.w.CreateGameObject("Ocean2");
    Ocean* second = other->AddComponent<Ocean>();
    (void)second;
    // After this frame the second component is gone from its object, so the pointer to it must not
    // be used from here on.
    sea.Steps(1);
    EXPECT_EQ(Ocean::Instance.get(), sea.ocean);
    EXPECT_FALSE(other->activeSelf());
    EXPECT_EQ(other->GetComponent<Ocean>(), nullptr);
}

// A sea with a list of named tiles and a player that can set off triggers. The tiles are numbered
// row by row, 16 to a row, so tile (i, j) has index i * 16 + j. The player starts at 2000, well
// outside a grid whose centres lie within ±960. Its body is kinematic, so it stays where a test
// puts it.
struct TileWorld : SeaWorld {
    std::vector<GameObject*> tiles;
    GameObject* player = nullptr;

    explicit TileWorld(int count = Ocean::kCellCount) {
        json list = json::array();
        for (int i = 0; i < count; ++i) {
            GameObject* t = w.CreateGameObject("Tile" + std::to_string(i));
            tiles.push_back(t);
            list.push_back(t->name);
        }
        SetFields(*ocean, {{"_oceanCells", list}});
        player = At("Player", {2000, 0, 2000});
        player->tag = "Player";
        player->AddComponent<BoxCollider>();
        player->AddComponent<Rigidbody>()->SetIsKinematic(true);
    }
    /// The player moves into tile (row i, column j).
    void EnterTile(int i, int j) {
        // Columns run toward −x and rows toward +z: tile (1, 1) is centred at (832, −832). The two
        // frames give the trigger entry time to arrive.
        player->transform().SetPosition({960.0f - 128 * j, 0, 128.0f * i - 960});
        Steps(2);
    }
    int VisibleTiles() const {
        int n = 0;
        // The hierarchy state is read because a tile also counts as hidden when its holder is off.
        for (auto* t : tiles) n += t->activeInHierarchy() ? 1 : 0;
        return n;
    }
};

TEST(OceanTiles, GridOfTriggersShowsOnlyTheTileThePlayerLastEntered) {
    TileWorld sea;
    sea.ocean->ff();
    sea.Steps(1);
    EXPECT_EQ(sea.VisibleTiles(), 0);
    // Tile 17 is row 1, column 1; its trigger holder carries its name and sits on the grid.
    Transform* holder = sea.tiles[17]->transform().parent();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->gameObject().name, "Tile17");
    // x = 960 − 128 and z = 128 − 960. The box is 200 high around y = 50, so it reaches from −50
    // to 150 and takes in the player at y = 0.
    ExpectNear(holder->position(), Vector3{832, 50, -832});
    auto* box = holder->gameObject().GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger());
    ExpectNear(box->size(), Vector3{128, 200, 128});

    sea.EnterTile(1, 1);
    EXPECT_TRUE(sea.tiles[17]->activeInHierarchy());
    EXPECT_EQ(sea.VisibleTiles(), 1);
    sea.EnterTile(15, 2);
    EXPECT_TRUE(sea.tiles[15 * 16 + 2]->activeInHierarchy());
    EXPECT_FALSE(sea.tiles[17]->activeInHierarchy());
    EXPECT_EQ(sea.VisibleTiles(), 1);
    // Leaving and coming back into the active tile keeps it shown.
    sea.player->transform().SetPosition({5000, 0, 0});
    sea.Steps(2);
    sea.EnterTile(15, 2);
    EXPECT_TRUE(sea.tiles[15 * 16 + 2]->activeInHierarchy());
    EXPECT_EQ(sea.VisibleTiles(), 1);
}

TEST(OceanTiles, OnlyThePlayerSwitchesTilesAndAShortListIsReported) {
    TileWorld sea(20);
    auto log = std::make_shared<CapturingLogger>();
    auto old = Log::SetLogger(log);
    sea.ocean->ff();
    Log::SetLogger(old);
    // One error stands for the whole short list, not one per absent tile, and the 20 tiles given
    // are still set up.
    EXPECT_EQ(log->Count(LogLevel::Error), 1u);
    sea.Steps(1);
    EXPECT_EQ(sea.tiles[19]->transform().parent()->gameObject().name, "Tile19");
    sea.player->tag = "Untagged";
    sea.EnterTile(0, 3);
    EXPECT_EQ(sea.VisibleTiles(), 0);
    sea.player->tag = "Player";
    // Changing the tag inside a trigger is no new entry, so the player has to go out and come in
    // again before the tile can react.
    sea.player->transform().SetPosition({5000, 0, 0});
    sea.Steps(2);
    sea.EnterTile(0, 3);
    EXPECT_TRUE(sea.tiles[3]->activeInHierarchy());
}

TEST(OceanMaterial, DepthParametersFollowCameraAgainstTheCrossPoint) {
    SeaWorld sea;  // flat sea at 8: the cross point's height is 8
    GameObject* player = sea.At("Player", {1, 8, 1});
    GameObject* camera = sea.At("Camera", {1, 6, 1});
    GameObject* volumeObject = sea.w.CreateGameObject("Volume");
    auto* volume = volumeObject->AddComponent<UnderWaterVolume>();
    SetFields(*volume, {{"_playerTransform", "Player"}, {"_cameraTransform", "Camera"}});
    volumeObject->SetActive(true);
    // An ocean switches its object off when it is added, so it is switched on here for the frames
    // to reach it.
    sea.oceanObject->SetActive(true);
    auto mat = std::make_shared<Material>("Unlit");
    sea.ocean->SetOceanMaterial(mat);
    SetFields(*sea.ocean, {{"_cameraPosition", "Camera"}, {"_playerPosition", "Player"}});
    EXPECT_EQ(sea.ocean->CameraPosition(), &camera->transform());
    EXPECT_EQ(sea.ocean->PlayerPosition(), &player->transform());
    sea.Steps(12);
    // The expected values below are measured from the cross point, so there is no use going on if
    // it has not settled at 8.
    ASSERT_NEAR(volume->Cross().y, 8, 1e-5f);
    struct Case {
        float camera, power, deep;
    };
    // The expected numbers fit a power of |camera − 8| / 4 and a depth of (8 − camera) / 20, each
    // held to 0..1. Camera 6 gives 2 / 4 = 0.5 and 2 / 20 = 0.1; above the water the depth is 0.
    for (const Case& c : {Case{6, 0.5f, 0.1f}, Case{20, 1, 0}, Case{-30, 1, 1}, Case{9, 0.25f, 0}}) {
        camera->transform().SetPosition({1, c.camera, 1});
        sea.Steps(1);
        EXPECT_NEAR(mat->GetFloat("_WaterProjectionPower"), c.power, 1e-5f) << c.camera;
        EXPECT_NEAR(mat->GetFloat("_Deep"), c.deep, 1e-5f) << c.camera;
    }
}

TEST(OceanMaterial, PlaneDirectionMarksTheCuttingPlane) {
    World w;
    GameObject* go = w.CreateGameObject("Cut");
    go->transform().SetPosition({1, 2, 3});
    go->transform().SetEulerAngles({90, 0, 0});
    auto mat = std::make_shared<Material>("Unlit");
    go->AddComponent<PlaneDirection>()->SetMaterial(mat);
    w.Frame(kStep);
    const Vector4 cut = mat->GetVector("_CutPosition");
    const Vector4 n = mat->GetVector("_WaterNormal");
    EXPECT_EQ(cut, (Vector4{1, 2, 3, 0}));
    const Vector3 up = go->transform().up();
    EXPECT_NEAR(n.x, up.x, 1e-6f);
    EXPECT_NEAR(n.y, up.y, 1e-6f);
    EXPECT_NEAR(n.z, up.z, 1e-6f);
    EXPECT_EQ(n.w, 0);
    // Comparing with up() alone would also pass if the rotation had no effect. This check shows
    // the plane did turn, and fabs leaves the sign of the turn open.
    EXPECT_NEAR(std::fabs(n.z), 1, 1e-5f);  // tipped over: up now lies along z
}

TEST(OceanSurfaceMesh, VerticesSitOnTheWaterAndNormalsTiltWithIt) {
    SeaWorld sea(json::array({Wave(1, 0, 0.6f, 16, 2), Wave(0, 1, 0.3f, 9, 1), Wave(1, 1, 0.2f, 5, 1)}));
    GameObject* go = sea.At("Water", {10, 0, -4});
    go->AddComponent<MeshFilter>();
    auto* surface = go->AddComponent<OceanSurface>();
    SetFields(*surface, {{"_size", {32, 32}}, {"_cells", 16}});
    surface->Build();
    // Build is called by hand so that a mesh exists whose version can be compared after the steps.
    const uint64_t before = surface->mesh()->version();
    sea.Steps(7);
    const auto& mesh = *surface->mesh();
    EXPECT_GT(mesh.version(), before);
    EXPECT_EQ(go->GetComponent<MeshFilter>()->mesh(), surface->mesh());
    // 16 cells along a side need 17 vertices, and 32 / 16 puts them 2 apart.
    ASSERT_EQ(mesh.vertices.size(), 17u * 17u);
    EXPECT_TRUE(mesh.IsValid());
    // The grid vertex (i, j) rests at (-16 + 2i, 0, -16 + 2j) of the object.
    bool tilted = false;
    for (int j = 0; j <= 16; j += 4)
        for (int i = 0; i <= 16; i += 4) {
            // Vertex (4, 8) has index 8 × 17 + 4 = 140 and rests at (10 − 16 + 8, 0, −4 − 16 + 16)
            // = (2, 0, −4) in the world.
            const Vector3 rest{10 - 16.0f + 2 * i, 0, -4 - 16.0f + 2 * j};
            ExpectNear(go->transform().TransformPoint(mesh.vertices[j * 17 + i]), sea.ocean->WaterPosition(rest, 0),
                       1e-3f);
            const Vector3 n = mesh.normals[j * 17 + i];
            EXPECT_GT(n.y, 0);
            // A vertex on a crest may stand upright, so one clearly tilted normal is enough; 0.999
            // is a tilt of about 2.6 degrees.
            tilted = tilted || n.y < 0.999f;
        }
    EXPECT_TRUE(tilted);
}

TEST(OceanSurfaceMesh, StandingClockLeavesTheMeshAloneUntilTheSeaOrTileMoves) {
    SeaWorld sea(json::array({Wave(1, 0, 0.6f, 16, 2), Wave(0, 1, 0.3f, 9, 1), Wave(1, 1, 0.2f, 5, 1)}), false);
    GameObject* go = sea.At("Water", {});
    go->AddComponent<MeshFilter>();
    auto* surface = go->AddComponent<OceanSurface>();
    sea.Steps(1);
    const uint64_t once = surface->mesh()->version();
    sea.Steps(5);
    EXPECT_EQ(surface->mesh()->version(), once);
    // The waves depend on world position, so a moved tile needs new vertices even though the time
    // has not changed.
    go->transform().SetPosition({3, 0, 0});
    sea.Steps(1);
    EXPECT_GT(surface->mesh()->version(), once);
    // The unset size puts the first corner at −64 on both axes; with the tile moved by 3 it
    // samples the water at (−61, −64).
    ExpectNear(go->transform().TransformPoint(surface->mesh()->vertices[0]),
               sea.ocean->WaterPosition(go->transform().TransformPoint({-64, 0, -64}), 0), 1e-3f);
}

}  // namespace
