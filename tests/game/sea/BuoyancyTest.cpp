/*
 * Steps small worlds and checks three ways of meeting the water. Floating objects glide between
 * samples of the surface, floaters push rigid bodies up according to their depth, and the
 * underwater volume samples a grid around the player, builds a mesh from it and works out the
 * water height there. Where an ocean is present, its WaterPosition gives the expected points.
 * Objects and volume sample at intervals counted in steps, so the step counts in the tests matter.
 */
#include <cmath>
#include <memory>

#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderers.h"
#include "game/sea/ocean/Floater.h"
#include "game/sea/ocean/FloatingObject.h"
#include "game/sea/ocean/UnderWaterVolume.h"
#include "tests/game/sea/SeaWorld.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

// Waves without direction: no sideways offset, the whole flat surface rises and falls with
// the clock, so sampled corners stay on the grid lines.
json Bobbing() {
    return json::array({Wave(0, 0, 0.5f, 20, 2), Wave(0, 0, 0.3f, 11, 1), Wave(0, 0, 0, 6, 1)});
}

json Rolling() {
    return json::array({Wave(1, 0, 0.5f, 20, 2), Wave(0, 1, 0.3f, 11, 1), Wave(1, 1, 0.2f, 6, 1)});
}

// --- floating object ---------------------------------------------------------------------

TEST(FloatingObject, SitsOnTheWaterAboveItsAnchorWhateverTheAnchorsHeight) {
    SeaWorld sea(Rolling());
    GameObject* anchor = sea.At("Anchor", {3, 100, 4});
    GameObject* boat = sea.At("Boat", {0, 0, 0});
    auto* f = boat->AddComponent<FloatingObject>();
    SetFields(*f, {{"_anchor", "Anchor"}});
    boat->transform().SetEulerAngles({0, 30, 0});
    sea.Steps(1);
    // Start ran before the frame's first step: on the water at clock time 0, then one step
    // of gliding between two equal samples.
    SeaWorld still(Rolling(), false);
    ExpectNear(boat->transform().position(), still.ocean->WaterPosition({3, 0, 4}, 0));
    anchor->transform().SetPosition({3, -50, 4});
    EXPECT_NEAR(boat->transform().eulerAngles().y, 30, 1e-3f);  // rotation untouched
}

TEST(FloatingObject, FollowsAMovingAnchorOneSampleBehindInStraightLines) {
    SeaWorld sea(Rolling(), false);  // no clock: the water stands still
    GameObject* anchor = sea.At("Anchor", {0, 0, 0});
    GameObject* boat = sea.At("Boat", {});
    SetFields(*boat->AddComponent<FloatingObject>(), {{"_anchor", "Anchor"}});
    sea.Steps(1);
    const Vector3 from = sea.ocean->WaterPosition({0, 0, 0}, 0);
    const Vector3 to = sea.ocean->WaterPosition({10, 0, 0}, 0);
    ExpectNear(boat->transform().position(), from);

    anchor->transform().SetPosition({10, 0, 0});
    sea.Steps(5);
    ExpectNear(boat->transform().position(), from);  // the next sample is still to come
    // Within one interval (25 steps) the new target is sampled, within another it is reached,
    // always on the line between the two points.
    bool between = false;
    for (int i = 0; i < 50; ++i) {
        sea.Steps(1);
        const Vector3 p = boat->transform().position();
        const Vector3 d = to - from;
        // s is how far p lies along the way, 0 at from and 1 at to. Comparing p with the point at
        // s then measures only its distance from the line, whatever the speed along it.
        const float s = Vector3::Dot(p - from, d) / Vector3::Dot(d, d);
        ExpectNear(p, from + d * s, 1e-3f);
        // Without a position well inside the segment, a jump straight to the target would pass the
        // line check too.
        between = between || (s > 0.1f && s < 0.9f);
    }
    EXPECT_TRUE(between);
    ExpectNear(boat->transform().position(), to, 1e-4f);
}

TEST(FloatingObject, NoIntervalSitsOnTheNewestSampleAndNoOceanLeavesItAlone) {
    SeaWorld sea(Rolling(), false);
    GameObject* anchor = sea.At("Anchor", {2, 0, 2});
    GameObject* boat = sea.At("Boat", {});
    // With an interval of 0 there is no span to glide over, and a division by it would make the
    // position NaN or infinite, which the finite check catches.
    SetFields(*boat->AddComponent<FloatingObject>(), {{"_anchor", "Anchor"}, {"_timeBetweenNewCall", 0}});
    sea.Steps(1);
    anchor->transform().SetPosition({7, 0, -3});
    sea.Steps(2);
    const Vector3 p = boat->transform().position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    ExpectNear(p, sea.ocean->WaterPosition({7, 0, -3}, 0));

    World empty;
    GameObject* lone = empty.CreateGameObject("Lone");
    lone->transform().SetPosition({1, 2, 3});
    lone->AddComponent<FloatingObject>();
    for (int i = 0; i < 30; ++i) empty.Frame(kStep);
    ExpectNear(lone->transform().position(), Vector3{1, 2, 3}, 0);
}

// --- floater -----------------------------------------------------------------------------

TEST(Floater, LiftGrowsWithDepthUpToTheDisplacement) {
    World w;
    auto* f = w.CreateGameObject("F")->AddComponent<Floater>();
    struct Case {
        float depthBefore, displacement, y, lift;
    };
    // The lift is the depth over depthBefore, held between 0 and 1, times the displacement: 0.25 /
    // 1 × 3 = 0.75 at y = -0.25, and 1 / 2 × 4 = 2 in the sixth case. A negative depthBefore makes
    // the ratio negative and gives 0; a zero one gives full lift below the surface.
    const Case cases[] = {
        {1, 3, 0.5f, 0}, {1, 3, 0, 0},     {1, 3, -0.25f, 0.75f}, {1, 3, -1, 3},
        {1, 3, -7, 3},   {2, 4, -1, 2},    {-1, 3, -0.5f, 0},     {0, 3, -0.1f, 3},
    };
    for (const Case& c : cases) {
        f->depthBeforeSubmerged = c.depthBefore;
        f->displacementAmount = c.displacement;
        EXPECT_FLOAT_EQ(f->LiftAt(c.y), c.lift) << c.depthBefore << " " << c.y;
    }
}

TEST(Floater, LiftsASunkenBodyAgainstGravityAndLetsADryOneFall) {
    World w;
    Physics::SetGravity(w, {0, -20, 0});
    auto makeBody = [&](const std::string& name, Vector3 at) {
        GameObject* go = w.CreateGameObject(name);
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider>();
        auto* rb = go->AddComponent<Rigidbody>();
        auto* f = go->AddComponent<Floater>();
        SetFields(*f, {{"rigiBody", name}});
        return rb;
    };
    Rigidbody* deep = makeBody("Deep", {0, -10, 0});
    Rigidbody* dry = makeBody("Dry", {5, 10, 0});
    // Ten steps make 0.2 s. The deep body rises only about 0.8 from -10 in that time, so it keeps
    // its full lift and should reach 40 × 0.2 = 8.
    for (int i = 0; i < 10; ++i) w.Frame(kStep);
    // Deep: 3 × 20 up against 20 down, so +40 per second squared; dry: free fall.
    EXPECT_NEAR(deep->velocity().y, 40 * 0.2f, 0.2f);
    EXPECT_NEAR(dry->velocity().y, -20 * 0.2f, 0.2f);
}

// --- underwater volume -------------------------------------------------------------------

struct VolumeWorld : SeaWorld {
    GameObject* player = nullptr;
    GameObject* camera = nullptr;
    GameObject* volumeObject = nullptr;
    UnderWaterVolume* volume = nullptr;
    MeshRenderer* renderer = nullptr;
    MeshFilter* filter = nullptr;
    std::shared_ptr<Material> mat = std::make_shared<Material>("Unlit");

    explicit VolumeWorld(json waves = nullptr, Vector3 at = {1, 8, 1}, json extra = json::object())
        : SeaWorld(std::move(waves)) {
        player = At("Player", at);
        camera = At("Camera", at + Vector3{0, 1, 0});
        volumeObject = w.CreateGameObject("Volume");
        filter = volumeObject->AddComponent<MeshFilter>();
        renderer = volumeObject->AddComponent<MeshRenderer>();
        volume = volumeObject->AddComponent<UnderWaterVolume>();
        json f = {{"_playerTransform", "Player"}, {"_cameraTransform", "Camera"}, {"_renderer", "Volume"},
                  {"_meshFilter", "Volume"}};
        f.update(extra);
        SetFields(*volume, f);
        volume->SetUnderWaterMaterial(mat);
        // The volume switches its own object off at first and waits, so it has to be switched on
        // here, once its fields and material are set.
        volumeObject->SetActive(true);
    }
    /// Steps up to and including the next update (every 11th step).
    void NextUpdate() { Steps(11); }
};

TEST(UnderWaterVolume, SingletonKeepsTheFirstAndWaitsSwitchedOff) {
    World w;
    GameObject* a = w.CreateGameObject("A");
    auto* first = a->AddComponent<UnderWaterVolume>();
    GameObject* b = w.CreateGameObject("B");
    b->AddComponent<UnderWaterVolume>();
    w.Frame(kStep);
    EXPECT_EQ(UnderWaterVolume::Instance.get(), first);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(b->GetComponent<UnderWaterVolume>(), nullptr);
}

TEST(UnderWaterVolume, GridCentreTruncatesTowardZeroToEvenNumbers) {
    // Halve, cut off the fraction, double: 5.9 gives 2.95, then 2, then 4. For -3 it is -1.5, then
    // -1, then -2, where rounding down would give -4.
    const std::pair<float, float> cases[] = {{3, 2}, {-3, -2}, {2, 2}, {-4, -4}, {5.9f, 4}, {-0.5f, 0}, {0, 0}};
    for (auto [p, c] : cases) EXPECT_FLOAT_EQ(UnderWaterVolume::GridCentre(p), c) << p;
}

TEST(UnderWaterVolume, SamplesTheSurfaceEvery11thStepAroundTheGridCentre) {
    VolumeWorld sea(Rolling(), {-3.3f, 7.5f, 5.2f});
    sea.Steps(10);
    EXPECT_EQ(sea.volume->waterSurface()[0], Vector3{});  // not yet
    sea.Steps(1);
    const auto& s = sea.volume->waterSurface();
    ASSERT_EQ(s.size(), 50u);
    // The player at (-3.3, 7.5, 5.2) gives the centre (-2, 6, 4), so the five columns run from x =
    // -6 to 2 and the five rows from z = 0 to 8.
    ExpectNear(sea.volume->cellPosition(), Vector3{-2, 6, 4});
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const Vector3 grid{-2.0f + 2 * (c - 2), 6, 4.0f + 2 * (r - 2)};
            ExpectNear(s[5 * r + c], sea.ocean->WaterPosition(grid, 0));
            ExpectNear(s[25 + 5 * r + c], Vector3{s[5 * r + c].x, 6.5f, s[5 * r + c].z});
        }
    // The mesh: the 50 points relative to the player, the volume moved onto the player.
    ExpectNear(sea.volumeObject->transform().position(), Vector3{-3.3f, 7.5f, 5.2f});
    const auto mesh = sea.filter->mesh();
    ASSERT_EQ(mesh->vertices.size(), 50u);
    ExpectNear(mesh->vertices[7], s[7] - Vector3{-3.3f, 7.5f, 5.2f});
    EXPECT_TRUE(mesh->IsValid());
    // Top and bottom have 4 × 4 cells each and the four sides 4 cells each, 48 quads together; two
    // triangles of three indices per quad make 288 indices.
    EXPECT_EQ(mesh->triangles.size(), 3u * 2 * (16 + 16 + 16));
}

TEST(UnderWaterVolume, CameraAgainstTheCrossPointDrivesRendererFlagAndDepth) {
    VolumeWorld sea;  // flat sea at 8
    sea.NextUpdate();
    ASSERT_NEAR(sea.volume->Cross().y, 8, 1e-5f);
    ExpectNear(sea.volume->Cross(), Vector3{1, 8, 1});
    struct Case {
        float camera;
        bool under, shown;
        float deep;
    };
    // With the water at 8, a camera at 7.6 is 0.4 under and gets 0.4 / 20 = 0.02, while one at -20
    // is 28 under and stops at 1. The dry cases follow a wet one, so the flag and the depth must
    // also go back.
    const Case cases[] = {{7.6f, true, true, 0.02f}, {8.4f, false, true, 0}, {9, false, false, 0},
                          {-20, true, true, 1}};
    for (const Case& c : cases) {
        sea.camera->transform().SetPosition({1, c.camera, 1});
        sea.NextUpdate();
        EXPECT_EQ(sea.volume->PlayerIsUnderWater(), c.under) << c.camera;
        EXPECT_EQ(sea.renderer->enabled(), c.shown) << c.camera;
        EXPECT_NEAR(sea.mat->GetFloat("_Deep"), c.deep, 1e-5f) << c.camera;
    }
}

TEST(UnderWaterVolume, CrossPointInterpolatesTheQuadUnderThePlayer) {
    // One gentle wave along x; the cross point is read at the volume's position, which the
    // first update moved onto the player.
    VolumeWorld sea(json::array({Wave(1, 0, 0.03f, 200, 0), Wave(1, 0, 0, 10, 0), Wave(1, 0, 0, 10, 0)}),
                    {1.5f, 8, 0.5f});
    sea.NextUpdate();  // the volume now sits on the player
    sea.NextUpdate();
    // The sideways shift stays under 0.35 here, so the quad is the one on grid corners
    // (0, 0) to (2, 2): row 2, columns 2 and 3.
    const auto& q = sea.volume->polygon();
    const auto& s = sea.volume->waterSurface();
    // The grid centre for (1.5, 0.5) is (0, 0), which is point 5 × 2 + 2 = 12. The next column is
    // one index on and the next row five.
    ExpectNear(q[0], s[12]);
    ExpectNear(q[1], s[13]);
    ExpectNear(q[2], s[17]);
    ExpectNear(q[3], s[18]);
    // The wave runs along x only: both z edges are flat and give their corner heights, both x
    // edges give the height at the player's x.
    const float along = q[0].y + (1.5f - q[0].x) * (q[1].y - q[0].y) / (q[1].x - q[0].x);
    // The cross height is the mean of the four edge heights. With corner heights of, say, 8 at x =
    // 0 and 8.04 at x = 2, along is 8.03 and the mean is (8 + 8.04 + 2 × 8.03) / 4 = 8.025.
    EXPECT_NEAR(sea.volume->Cross().y, (q[0].y + q[1].y + 2 * along) / 4, 1e-4f);
    EXPECT_NE(q[0].y, q[1].y);
}

TEST(UnderWaterVolume, PlayerOnAGridLineKeepsThePreviousQuad) {
    VolumeWorld sea(Bobbing(), {1, 8, 1});
    sea.NextUpdate();
    const std::vector<Vector3> before = sea.volume->polygon();
    sea.clock->SetNewTime(3);  // the sea moves on, so fresh samples differ
    // x = 2 lies exactly on the border between two quads. Neither counts as containing it, so the
    // search finds nothing and the old polygon has to stay.
    sea.player->transform().SetPosition({2, 8, 1});
    sea.NextUpdate();
    const auto& after = sea.volume->polygon();
    for (int k = 0; k < 4; ++k) ExpectNear(after[k], before[k], 0);
    // Shows that new samples did arrive. The bobbing surface is level, so the difference comes
    // from the clock and not from the grid centre moving.
    EXPECT_NE(sea.volume->waterSurface()[12].y, before[0].y);
}

TEST(UnderWaterVolume, NoQuadYetGivesAFiniteCrossPoint) {
    VolumeWorld sea(Bobbing(), {2, 8, 2});  // on grid lines from the first update
    sea.NextUpdate();
    // The polygon starts as four zero vectors whose edges have no length. Interpolating along them
    // would divide 0 by 0, so the height must come out as a plain 0 instead of NaN.
    for (const Vector3& c : sea.volume->polygon()) ExpectNear(c, Vector3{}, 0);
    EXPECT_TRUE(std::isfinite(sea.volume->Cross().y));
    EXPECT_EQ(sea.volume->Cross().y, 0.0f);
}

TEST(UnderWaterVolume, StandardVolumeFacesInwardsEverywhere) {
    VolumeWorld sea;
    sea.NextUpdate();
    const auto mesh = sea.filter->mesh();
    Vector3 centre{};
    for (auto& v : mesh->vertices) centre = centre + v;
    centre = centre * (1.0f / mesh->vertices.size());
    for (size_t t = 0; t < mesh->triangles.size(); t += 3) {
        const Vector3 a = mesh->vertices[mesh->triangles[t]], b = mesh->vertices[mesh->triangles[t + 1]],
                      c = mesh->vertices[mesh->triangles[t + 2]];
        // The cross product follows the winding. Its dot product with the vector from the
        // triangle's middle to the mesh's centre is positive only if the face looks inwards, so
        // two swapped indices fail their triangle.
        const Vector3 n = Vector3::Cross(b - a, c - a);
        EXPECT_GT(Vector3::Dot(n, centre - (a + b + c) * (1.0f / 3)), 0) << "triangle " << t / 3;
    }
}

// Of the five point indices, 60 and -2 lie outside the 50 points, which leaves three. The triangle
// list uses 9, beyond those three, and is dropped whole although its first triangle is valid. The
// quad with 99 is skipped by itself.
TEST(UnderWaterVolume, BadLayoutFromTheSceneIsReportedAndSkipped) {
    auto log = std::make_shared<CapturingLogger>();
    auto old = Log::SetLogger(log);
    {
        VolumeWorld sea(nullptr, {1, 8, 1},
                        {{"_pointsToVerticies", {0, 1, 60, 5, -2}},
                         {"_triangles", {0, 1, 2, 0, 2, 9}},
                         {"_poligons", {{{"i0", 0}, {"i1", 99}, {"i2", 5}, {"i3", 6}}, {{"i0", 12}, {"i1", 13}, {"i2", 17}, {"i3", 18}}}}});
        sea.NextUpdate();
        sea.NextUpdate();
        EXPECT_EQ(sea.volume->points().size(), 3u);
        EXPECT_NEAR(sea.volume->Cross().y, 8, 1e-5f);  // the good quad still found
        EXPECT_TRUE(sea.filter->mesh()->triangles.empty());
    }
    Log::SetLogger(old);
    EXPECT_GE(log->Count(LogLevel::Error), 1u);
}

}  // namespace
