#include <gtest/gtest.h>

#include <limits>

#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"

using namespace brisko;

TEST(Camera, MainPrefersTheTaggedEnabledCameraOnAnActiveObject) {
    World w;
    EXPECT_EQ(Camera::Main(w), nullptr);
    auto* first = w.CreateGameObject("First")->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(w), first);  // no tagged one: the first enabled camera
    auto* tagged = w.CreateGameObject("Main")->AddComponent<Camera>();
    tagged->gameObject().tag = "MainCamera";
    EXPECT_EQ(Camera::Main(w), tagged);
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::Main(w), first);
    tagged->SetEnabled(true);
    tagged->gameObject().SetActive(false);
    EXPECT_EQ(Camera::Main(w), first);
    EXPECT_EQ(first->fieldOfView, 60.0f);
    EXPECT_EQ(first->nearClipPlane, 0.3f);
    EXPECT_EQ(first->farClipPlane, 1000.0f);
}

TEST(Camera, ProjectionPutsTheClipPlanesAtTheEdgesOfDepth) {
    World w;
    auto* cam = w.CreateGameObject("Cam")->AddComponent<Camera>();
    cam->transform().SetPosition({1, 2, 3});
    cam->transform().SetRotation(Quaternion::Euler(0, 90, 0));  // looking along +x
    Matrix4x4 vp = cam->ProjectionMatrix(16.0f / 9.0f) * cam->WorldToCameraMatrix();
    Vector3 nearPt = vp.MultiplyPoint({1 + 0.3f, 2, 3}), farPt = vp.MultiplyPoint({1 + 1000.0f, 2, 3});
    EXPECT_NEAR(nearPt.z, -1.0f, 1e-3f);
    EXPECT_NEAR(farPt.z, 1.0f, 1e-3f);
    // The top edge of the view is fieldOfView / 2 above the view direction.
    float up = std::tan(30.0f * kDeg2Rad) * 10.0f;
    EXPECT_NEAR(vp.MultiplyPoint({11, 2 + up, 3}).y, 1.0f, 1e-3f);
    // Nonsense settings still give a usable projection.
    cam->nearClipPlane = -1;
    cam->farClipPlane = -5;
    cam->fieldOfView = 0;
    Matrix4x4 p = cam->ProjectionMatrix(0);
    for (float v : p.m) EXPECT_TRUE(std::isfinite(v));
}

TEST(LineRenderer, PointCountGrowsShrinksAndIsBounded) {
    World w;
    auto* line = w.CreateGameObject("Line")->AddComponent<LineRenderer>();
    line->SetPositionCount(3);
    line->SetPosition(2, {1, 2, 3});
    line->SetPosition(3, {9, 9, 9});  // past the end: ignored
    line->SetPosition(-1, {9, 9, 9});
    EXPECT_EQ(line->positionCount(), 3);
    EXPECT_EQ(line->GetPosition(2), (Vector3{1, 2, 3}));
    EXPECT_EQ(line->GetPosition(7), Vector3::zero());
    line->SetPositionCount(1);  // the preview line gets fewer points when a ray hits
    EXPECT_EQ(line->positionCount(), 1);
    line->SetPositionCount(-4);
    EXPECT_EQ(line->positionCount(), 0);
    line->SetPositionCount(1 << 30);
    EXPECT_EQ(line->positionCount(), LineRenderer::kMaxPoints);

    // Local points follow the object.
    line->SetPositions({{0, 0, 0}, {0, 0, 1}});
    line->useWorldSpace = false;
    line->transform().SetPosition({5, 0, 0});
    line->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    auto world = line->WorldPositions();
    ASSERT_EQ(world.size(), 2u);
    EXPECT_NEAR(world[1].x, 6.0f, 1e-5f);
    EXPECT_NEAR(world[1].z, 0.0f, 1e-5f);
}

TEST(ParticleSystem, ParticlesLiveTheirLifetimeAndFadeThroughTheirColours) {
    World w;
    auto* ps = w.CreateGameObject("Sparks")->AddComponent<ParticleSystem>();
    ps->startLifetime = 1.0f;
    ps->startColor = {1, 1, 0, 1};
    ps->endColor = {1, 0, 0, 0};
    ps->maxParticles = 50;
    ps->rateOverTime = 0;
    ps->Emit(30);
    ps->Emit(30);  // capped
    EXPECT_EQ(ps->particleCount(), 50);
    ps->Simulate(0.5f);
    ASSERT_EQ(ps->particleCount(), 50);
    Color mid = ps->ColorOf(ps->particles()[0]);
    EXPECT_NEAR(mid.g, 0.5f, 1e-4f);
    EXPECT_NEAR(mid.a, 0.5f, 1e-4f);
    for (auto& p : ps->particles()) EXPECT_GT(p.position.y, 0.0f);  // thrown upwards in the cone
    ps->Simulate(0.5f);
    EXPECT_EQ(ps->particleCount(), 0);

    // A steady rate emits rate x time, carrying fractions over between frames.
    ps->rateOverTime = 10;
    ps->Play();
    for (int i = 0; i < 30; ++i) ps->Simulate(1.0f / 60.0f);  // half a second
    EXPECT_EQ(ps->particleCount(), 5);
    ps->Stop();
    ps->Simulate(-1.0f);  // a bad step is ignored
    ps->Simulate(2.0f);
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST(ParticleSystem, NonsenseSettingsStayBounded) {
    World w;
    auto* ps = w.CreateGameObject("Bad")->AddComponent<ParticleSystem>();
    ps->startLifetime = std::numeric_limits<float>::quiet_NaN();
    ps->maxParticles = std::numeric_limits<int>::max();
    ps->rateOverTime = 1e30f;
    ps->Simulate(1.0f);
    EXPECT_EQ(ps->particleCount(), ParticleSystem::kParticleLimit);
    ps->Stop();
    ps->Simulate(0.01f);  // a lifetime that is not a number does not keep them alive
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST(ParticleSystem, UpdatesWithTheFrameWhenPlaying) {
    World w;
    auto* ps = w.CreateGameObject("Dust")->AddComponent<ParticleSystem>();
    ps->rateOverTime = 60;
    ps->startLifetime = 10;
    w.Step(60, 1.0 / 60.0);
    EXPECT_NEAR(ps->particleCount(), 59, 1);  // the first frame starts it, then one per frame
}
