#include <gtest/gtest.h>

#include "engine/camera/CameraBrain.h"
#include "engine/camera/CameraTypes.h"
#include "engine/render/Camera.h"

using namespace brisko;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

/// A main camera with a brain, and fixed-shot virtual cameras placed where asked.
struct Rig {
    World w;
    CameraBrain* brain;
    Camera* camera;
    Rig(float blend = 0.0f) {
        auto* go = w.CreateGameObject("Main Camera");
        go->tag = "MainCamera";
        camera = go->AddComponent<Camera>();
        brain = go->AddComponent<CameraBrain>();
        brain->defaultBlend = blend;
    }
    VirtualCamera* Shot(const char* name, int priority, Vector3 at, float fov = 60.0f) {
        auto* go = w.CreateGameObject(name);
        go->transform().SetPosition(at);
        auto* cam = go->AddComponent<VirtualCamera>();
        cam->priority = priority;
        cam->fieldOfView = fov;
        return cam;
    }
    Vector3 Seen() const { return brain->transform().position(); }
};

/// Stands in for an input action: what the look reads from it.
struct FakeLookAction {
    Vector2 value;
    template <class T>
    T ReadValue() const {
        return value;
    }
};

}  // namespace

TEST(CameraRig, HighestLivePriorityDrivesTheMainCamera) {
    Rig r;
    auto* low = r.Shot("low", 5, {1, 0, 0});
    auto* high = r.Shot("high", 15, {2, 0, 0});
    auto* mid = r.Shot("mid", 10, {3, 0, 0}, 40.0f);
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), high);
    ExpectNear(r.Seen(), {2, 0, 0});

    high->SetEnabled(false);  // a disabled camera is not live
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), mid);
    ExpectNear(r.Seen(), {3, 0, 0});
    EXPECT_FLOAT_EQ(r.camera->fieldOfView, 40.0f) << "the lens comes with the camera";

    mid->gameObject().SetActive(false);  // nor is one on an inactive object
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), low);

    // Raising a priority takes over; among equals the one that went live last wins.
    low->priority = 10;
    mid->gameObject().SetActive(true);
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), mid);
    low->SetEnabled(false);
    low->SetEnabled(true);
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), low);

    // Nothing live: the main camera stays where it was.
    low->SetEnabled(false);
    mid->SetEnabled(false);
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), nullptr);
    ExpectNear(r.Seen(), {1, 0, 0});
    r.w.Destroy(&low->gameObject());
    r.w.Frame(0.02);
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), nullptr);
}

TEST(CameraRig, ChangeOfHighestBlendsOverTheBlendTimeOrCuts) {
    Rig r(0.5f);
    auto* a = r.Shot("a", 10, {0, 0, 0}, 60.0f);
    auto* b = r.Shot("b", 5, {10, 0, 0}, 40.0f);
    r.w.Frame(0.02);
    ExpectNear(r.Seen(), {0, 0, 0});
    EXPECT_FALSE(r.brain->IsBlending()) << "the first camera is cut to";

    b->priority = 20;
    r.w.Frame(0.02);  // the switch frame shows where the view was
    EXPECT_TRUE(r.brain->IsBlending());
    EXPECT_EQ(r.brain->ActiveVirtualCamera(), b);
    ExpectNear(r.Seen(), {0, 0, 0});
    r.w.Step(5, 0.05);  // half-way: the ease in and out is at 0.5
    ExpectNear(r.Seen(), {5, 0, 0});
    EXPECT_NEAR(r.camera->fieldOfView, 50.0f, 1e-4f);
    r.w.Step(4, 0.05);
    EXPECT_TRUE(r.brain->IsBlending());
    EXPECT_LT(r.Seen().x, 10.0f);
    r.w.Frame(0.05);
    EXPECT_FALSE(r.brain->IsBlending());
    ExpectNear(r.Seen(), {10, 0, 0});

    // A change during a blend starts the next one from wherever the view is.
    a->priority = 30;
    r.w.Frame(0.05);
    r.w.Step(5, 0.05);
    ExpectNear(r.Seen(), {5, 0, 0});
    b->priority = 40;
    r.w.Frame(0.05);
    ExpectNear(r.Seen(), {5, 0, 0});

    // With no blend time the view cuts at once.
    r.brain->defaultBlend = 0.0f;
    a->priority = 50;
    r.w.Frame(0.05);
    EXPECT_FALSE(r.brain->IsBlending());
    ExpectNear(r.Seen(), {0, 0, 0});
}

TEST(CameraRig, AimAxisTurnsAtItsMaximumSpeedAndZeroFreezes) {
    struct Case {
        const char* what;
        AimAxis axis;
        float input, seconds, expected;
    };
    const Case cases[] = {
        {"full input, 1 s", {0, 90, -180, 180, true}, 1.0f, 1.0f, 90.0f},
        {"half input, 0.5 s", {10, 100, -180, 180, true}, 0.5f, 0.5f, 35.0f},
        {"mouse deltas above 1 turn faster", {0, 100, -180, 180, true}, 3.0f, 0.1f, 30.0f},
        {"0 freezes", {25, 0, -180, 180, true}, 1.0f, 2.0f, 25.0f},
        {"below 0 counts as 0", {25, -50, -180, 180, true}, 1.0f, 2.0f, 25.0f},
        {"wraps past the end of a turn", {170, 100, -180, 180, true}, 1.0f, 0.2f, -170.0f},
        {"stops at the end of the range", {60, 100, -70, 70, false}, 1.0f, 1.0f, 70.0f},
        {"and at the other end", {-60, 100, -70, 70, false}, -1.0f, 1.0f, -70.0f},
        {"inverted input", {0, 100, -70, 70, false, true}, 0.25f, 0.4f, -10.0f},
        {"a look value that is not a number", {5, 100, -70, 70, false}, std::nanf(""), 1.0f, 5.0f},
    };
    for (auto c : cases) {
        for (int i = 0; i < 50; ++i) c.axis.Update(c.input, c.seconds / 50);
        EXPECT_NEAR(c.axis.value, c.expected, 1e-3f) << c.what;
    }
}

TEST(CameraRig, InputProviderTurnsTheAimOfEveryLiveCamera) {
    Rig r;
    Vector2 look{1.0f, -0.5f};
    auto* player = r.w.CreateGameObject("player");
    player->transform().SetPosition({0, 1, 0});

    auto* cam = r.Shot("third", 10, {});
    cam->follow = Ref<Transform>(&player->transform());
    auto* aim = cam->gameObject().AddComponent<PanTiltAim>();
    aim->horizontalAxis.maxSpeed = 100;
    aim->verticalAxis.maxSpeed = 40;
    cam->gameObject().AddComponent<CameraInputProvider>()->SetLookSource([&] { return look; });

    auto* standby = r.Shot("first", 5, {});
    auto* aim2 = standby->gameObject().AddComponent<PanTiltAim>();
    standby->gameObject().AddComponent<CameraInputProvider>()->SetLookSource([&] { return look; });

    r.w.Step(25, 0.02);  // 0.5 s
    EXPECT_NEAR(aim->horizontalAxis.value, 50.0f, 1e-3f);
    EXPECT_NEAR(aim->verticalAxis.value, -10.0f, 1e-3f) << "a negative look y looks up";
    EXPECT_NEAR(aim2->horizontalAxis.value, 150.0f, 1e-3f) << "a camera in standby turns too";
    Vector3 fwd = r.brain->transform().forward();
    EXPECT_NEAR(std::atan2(fwd.x, fwd.z) * kRad2Deg, 50.0f, 1e-2f);
    EXPECT_GT(fwd.y, 0.0f);

    // Frozen axes (the overlay case): the view holds while the input goes on.
    aim->horizontalAxis.maxSpeed = 0;
    aim->verticalAxis.maxSpeed = 0;
    r.w.Step(10, 0.02);
    EXPECT_NEAR(aim->horizontalAxis.value, 50.0f, 1e-3f);
    EXPECT_NEAR(aim->verticalAxis.value, -10.0f, 1e-3f);

    // Without a source, or with a broken one, nothing turns.
    look = {std::nanf(""), 1.0f};
    aim->horizontalAxis.maxSpeed = 100;
    r.w.Step(5, 0.02);
    EXPECT_NEAR(aim->horizontalAxis.value, 50.0f, 1e-3f);
    cam->GetInputProvider()->SetLookSource(nullptr);
    r.w.Step(5, 0.02);
    EXPECT_NEAR(aim->horizontalAxis.value, 50.0f, 1e-3f);

    // A look action, read each frame, that goes quiet once its owner is gone.
    FakeLookAction action{{0.5f, 0.0f}};
    auto* owner = r.w.CreateGameObject("input owner");
    cam->GetInputProvider()->SetLookAction(&action, owner);
    r.w.Step(10, 0.02);
    EXPECT_NEAR(aim->horizontalAxis.value, 60.0f, 1e-3f);
    r.w.Destroy(owner);  // gone at the end of the next frame, which still turns by 1
    r.w.Step(10, 0.02);
    EXPECT_NEAR(aim->horizontalAxis.value, 61.0f, 1e-3f);
}

TEST(CameraRig, FramingBodyKeepsTheTargetAtDistanceWithTheTrackedOffset) {
    Rig r;
    auto* player = r.w.CreateGameObject("player");
    player->transform().SetPosition({0, 1, 0});
    auto* cam = r.Shot("third", 10, {});
    cam->gameObject().transform().SetRotation(Quaternion::Euler(0, 90, 0));  // the aim starts facing +x
    auto* aim = cam->gameObject().AddComponent<PanTiltAim>();
    auto* body = cam->gameObject().AddComponent<FramingBody>();
    body->cameraDistance = 4;
    body->trackedObjectOffset = {0.5f, 1.0f, 0.0f};
    cam->follow = Ref<Transform>(&player->transform());
    EXPECT_NEAR(aim->horizontalAxis.value, 90.0f, 1e-3f);

    r.w.Frame(0.02);
    // Facing +x the camera's right is -z: point (0, 2, -0.5), camera 4 back along -x.
    ExpectNear(r.Seen(), {-4.0f, 2.0f, -0.5f});
    ExpectNear(cam->transform().position(), {-4.0f, 2.0f, -0.5f});

    // Looking down 30 degrees the camera rises behind the point; the offset stays level.
    aim->verticalAxis.value = 30;
    player->transform().SetPosition({1, 1, 0});
    r.w.Frame(0.02);
    const float c = std::cos(30 * kDeg2Rad), s = std::sin(30 * kDeg2Rad);
    ExpectNear(r.Seen(), {1.0f - 4 * c, 2.0f + 4 * s, -0.5f});

    // Without a body the camera sits on its target; without a target, where it stands.
    body->SetEnabled(false);
    r.w.Frame(0.02);
    ExpectNear(r.Seen(), {1, 1, 0});
    cam->follow.reset();
    cam->transform().SetPosition({7, 7, 7});
    r.w.Frame(0.02);
    ExpectNear(r.Seen(), {7, 7, 7});
    r.w.Destroy(player);
    r.w.Frame(0.02);
}

TEST(CameraRig, RigComesFromSceneDocuments) {
    RegisterCoreTypes();
    RegisterCameraTypes();
    ComponentRegistry::Get().Register<Camera>("Camera");
    World w;
    ScopedLogCapture cap;
    w.LoadSceneNow(nlohmann::json::parse(R"({"objects": [
        {"name": "Player", "position": [0, 1, 0]},
        {"name": "Main Camera", "tag": "MainCamera",
         "components": [{"type": "Camera"}, {"type": "CameraBrain", "defaultBlend": 0.25}]},
        {"name": "ThirdPerson", "rotation": [0, 180, 0], "components": [
            {"type": "VirtualCamera", "priority": 12, "follow": "Player", "fieldOfView": 50},
            {"type": "PanTiltAim", "horizontalAxis": {"maxSpeed": 120}, "verticalAxis": {"maxSpeed": 60, "minValue": -40, "maxValue": 60}},
            {"type": "FramingBody", "cameraDistance": 3, "trackedObjectOffset": [0, 0.5, 0]},
            {"type": "CameraInputProvider"}]}
    ]})"), "rig", -1);
    EXPECT_EQ(cap->Count(LogLevel::Error), 0u);
    w.Frame(0.02);
    auto* brain = w.Find("Main Camera")->GetComponent<CameraBrain>();
    EXPECT_FLOAT_EQ(brain->defaultBlend, 0.25f);
    auto* aim = w.Find("ThirdPerson")->GetComponent<PanTiltAim>();
    EXPECT_FLOAT_EQ(aim->verticalAxis.maxValue, 60.0f);
    EXPECT_FLOAT_EQ(aim->horizontalAxis.maxSpeed, 120.0f);
    EXPECT_NEAR(std::fabs(aim->horizontalAxis.value), 180.0f, 1e-3f);
    // Facing -z, 3 behind a point 0.5 above the player.
    ExpectNear(brain->transform().position(), {0, 1.5f, 3.0f});
    EXPECT_FLOAT_EQ(w.Find("Main Camera")->GetComponent<Camera>()->fieldOfView, 50.0f);
}
