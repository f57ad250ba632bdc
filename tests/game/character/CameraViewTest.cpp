/*
 * Tests the camera side of a character: switching between first and third person, mouse
 * sensitivity, zoom, cursor locking and hiding the body up close. The view is given two rig
 * cameras through Init and selects between them by priority. Sensitivity runs from the slider's
 * manager through the stored preferences and the view to each rig, which scales the turning speed
 * of its aim. Cursor state and overlay providers are static, so the tests that change them put
 * them back.
 */
#include <cmath>

#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/character/CameraView.h"
#include "game/core/OverlayGate.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;
using namespace brisko::test;

namespace {

CallbackContext Ctx(InputActionPhase phase, Vector2 value = {}) {
    CallbackContext c;
    c.phase = phase;
    c.value = InputValue::Vector(value);
    return c;
}

/// The character's view with a first- and a third-person camera on the rig.
struct ViewWorld : CharacterWorld {
    GameObject* fps = nullptr;
    GameObject* tps = nullptr;
    CameraView* view = nullptr;

    // Builds one rig camera with the aim, framing and rotation parts the tests look up later.
    // maxRotate holds the horizontal and vertical speed at a sensitivity of 1, so {300, 150} at
    // 0.8 gives 240 and 120.
    GameObject* AddRigCamera(const std::string& name, int priority, Vector2 maxRotate) {
        GameObject* go = w.CreateGameObject(name);
        auto* cam = go->AddComponent<VirtualCamera>();
        cam->priority = priority;
        go->AddComponent<PanTiltAim>();
        go->AddComponent<FramingBody>();
        auto* rot = go->AddComponent<CamRigRotation>();
        rot->maxRotateSpeed = maxRotate;
        return go;
    }
    void AddView(int fpsPriority = 5) {
        fps = AddRigCamera("FPS", fpsPriority, {200, 100});
        tps = AddRigCamera("TPS", 10, {300, 150});
        GameObject* go = w.CreateGameObject("Character");
        view = go->AddComponent<CameraView>();
    }
};

}  // namespace

TEST(CameraView, ViewSwitchMovesOnlyTheFirstPersonPriority) {
    struct Case {
        int fpsPriority;
        int afterInit, afterFps;
    };
    // The first-person priority shifts by 10, and only when it is on the wrong side of the
    // third-person camera's 10. So 5 rises to 15 for first person, 12 drops to 2 for third person,
    // and an equal 10 stays put in both views.
    for (const Case& c : {Case{5, 5, 15}, Case{10, 10, 10}, Case{12, 2, 12}}) {
        SCOPED_TRACE("first-person priority " + std::to_string(c.fpsPriority));
        ViewWorld t;
        t.AddView(c.fpsPriority);
        t.view->Init(t.fps, t.tps);
        auto* vcam = t.fps->GetComponent<VirtualCamera>();
        EXPECT_EQ(t.view->VState(), ViewState::TrdPS) << "Init selects third person";
        EXPECT_EQ(vcam->priority, c.afterInit);
        t.view->SwitchView(Ctx(InputActionPhase::Started));
        EXPECT_EQ(t.view->VState(), ViewState::FPS);
        EXPECT_EQ(vcam->priority, c.afterFps);
        t.view->SwitchView(Ctx(InputActionPhase::Performed));  // only the started phase switches
        EXPECT_EQ(t.view->VState(), ViewState::FPS);
        t.view->SwitchView(Ctx(InputActionPhase::Started));
        EXPECT_EQ(t.view->VState(), ViewState::TrdPS);
        EXPECT_EQ(vcam->priority, c.afterInit);
        EXPECT_EQ(t.tps->GetComponent<VirtualCamera>()->priority, 10) << "third person keeps its own";
    }
}

TEST(CameraView, SensitivityFlowsFromTheSliderToTheRig) {
    ViewWorld t;
    GameObject* settings = t.w.CreateGameObject("Settings");
    auto* slider = settings->AddComponent<Slider>();
    auto* manager = settings->AddComponent<MouseSensitivityManager>();
    nlohmann::json f = {{"_slider", "Settings"}};
    CharacterWorld::ReadFields(*manager, f);
    t.Frame();
    EXPECT_FLOAT_EQ(manager->SliderValue(), 0.25f) << "the default";
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);

    // The save counter exists only on the in-memory preferences, hence the cast. The count is
    // compared with an earlier reading because starting the manager may have saved already.
    auto* mem = dynamic_cast<MemoryPrefs*>(&t.w.prefs());
    ASSERT_NE(mem, nullptr);
    const int saves = mem->saveCount;
    manager->UpdateValue(0.8f);  // no character yet: stored all the same
    EXPECT_FLOAT_EQ(t.w.prefs().GetFloat("sensitivity"), 0.8f);
    EXPECT_EQ(mem->saveCount, saves + 1) << "flushed at once";

    t.AddView();
    manager->Init(t.view);
    t.Frame();  // the view starts: Init from the scene is not set, so give it the cameras
    t.view->Init(t.fps, t.tps);
    auto* rig = t.tps->GetComponent<CamRigRotation>();
    // The rig has the stored value as soon as Init returns. The axis speeds are read only after
    // the next frame, in which the rig passes them on to the aim.
    EXPECT_FLOAT_EQ(rig->cval, 0.8f);
    t.Frame();
    auto* aim = t.tps->GetComponent<PanTiltAim>();
    EXPECT_FLOAT_EQ(aim->horizontalAxis.maxSpeed, 0.8f * 300);
    EXPECT_FLOAT_EQ(aim->verticalAxis.maxSpeed, 0.8f * 150);

    // One call has to reach the rig, the slider and the view without a frame in between. The view
    // reports the third-person speed, 300 × 0.5 = 150.
    manager->UpdateValue(0.5f);
    EXPECT_FLOAT_EQ(rig->cval, 0.5f);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    EXPECT_FLOAT_EQ(t.view->mouseSensitivity(), 300 * 0.5f);

    // An overlay freezes turning; closing it gives the speeds back.
    OverlayGate::Provide(OverlayMember::SettingScreen, [] { return true; });
    t.Frame();
    EXPECT_EQ(aim->horizontalAxis.maxSpeed, 0.0f);
    EXPECT_EQ(aim->verticalAxis.maxSpeed, 0.0f);
    OverlayGate::Provide(OverlayMember::SettingScreen, nullptr);
    t.Frame();
    EXPECT_FLOAT_EQ(aim->horizontalAxis.maxSpeed, 0.5f * 300);
}

TEST(CameraView, AViewThatStartsFirstStillGetsTheStoredSensitivity) {
    for (bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "manager created after the view" : "no manager at all");
        ViewWorld t;
        // Stored before the view exists, so the only way the rigs can get 0.6 is by reading the
        // preferences at start, whether or not a manager follows.
        t.w.prefs().SetFloat("sensitivity", 0.6f);
        t.AddView();
        t.view->Init(t.fps, t.tps);
        if (withManager) {
            // Created in the same frame, after the view: its Start comes later.
            t.w.CreateGameObject("Settings")->AddComponent<MouseSensitivityManager>();
        }
        t.Frame();
        EXPECT_FLOAT_EQ(t.fps->GetComponent<CamRigRotation>()->cval, 0.6f);
        EXPECT_FLOAT_EQ(t.tps->GetComponent<CamRigRotation>()->cval, 0.6f);
    }
}

TEST(CamRigZoom, DistanceStaysInBoundsAndOffsetsFollow) {
    struct Case {
        const char* name;
        Vector2 bound, offset, height;
        float wheel;  // scroll y, 120 a notch
        float distance, offsetX, offsetY;
    };
    // Scroll changes the starting distance of 4 by 0.001 a unit, so 360 gives 4.36. Its place
    // within the bounds, (4.36 - 2) / (8 - 2) = 0.3933, picks the offsets: 0.3933 between 0 and 1,
    // and 0.5 + 1.5 × 0.3933 = 1.09 for the height. In the reversed case 8 is the first bound, so
    // the first offset and height apply.
    const Case cases[] = {
        {"three notches out", {2, 8}, {0, 1}, {0.5f, 2}, 3 * 120, 4.36f, 0.3933f, 1.09f},
        {"far past the far bound", {2, 8}, {0, 1}, {0.5f, 2}, 100 * 120, 8, 1, 2},
        {"far past the near bound", {2, 8}, {0, 1}, {0.5f, 2}, -100 * 120, 2, 0, 0.5f},
        {"equal bounds do not divide by zero", {5, 5}, {0, 1}, {0.5f, 2}, 120, 5, 0, 0.5f},
        {"reversed ranges clamp between their ends", {8, 2}, {1, 0}, {2, 0.5f}, 100 * 120, 8, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        GameObject* go = w.CreateGameObject("TPS");
        go->AddComponent<VirtualCamera>();
        auto* body = go->AddComponent<FramingBody>();
        body->cameraDistance = 4;
        auto* zoom = go->AddComponent<CamRigZoom>();
        zoom->zoomBound = c.bound;
        zoom->zoomOffset = c.offset;
        zoom->zoomHeight = c.height;
        zoom->OnZoom(Ctx(InputActionPhase::Performed, {0, c.wheel}));
        w.Frame(1.0 / 60);
        EXPECT_NEAR(body->cameraDistance, c.distance, 1e-3f);
        // With equal bounds that fraction would be 0 / 0. The first offset and height are expected
        // instead, and a NaN must not reach the camera.
        EXPECT_TRUE(std::isfinite(body->trackedObjectOffset.x) && std::isfinite(body->trackedObjectOffset.y));
        EXPECT_NEAR(body->trackedObjectOffset.x, c.offsetX, 1e-3f);
        EXPECT_NEAR(body->trackedObjectOffset.y, c.offsetY, 1e-3f);
    }
    World w;
    GameObject* go = w.CreateGameObject("TPS");
    go->AddComponent<VirtualCamera>();
    auto* body = go->AddComponent<FramingBody>();
    auto* zoom = go->AddComponent<CamRigZoom>();
    zoom->zoomBound = {2, 8};
    zoom->InitMobile(true);
    // Otherwise 1200 would move the distance from 4 to 5.2. That is well inside the bounds, so
    // clamping cannot be what keeps it at 4.
    zoom->OnZoom(Ctx(InputActionPhase::Performed, {0, 1200}));
    w.Frame(1.0 / 60);
    EXPECT_FLOAT_EQ(body->cameraDistance, 4.0f) << "the wheel does nothing on touch devices";
}

TEST(CameraView, OverlayGivesTheCursorBackAndBodyHidesUpClose) {
    ViewWorld t;
    t.AddView();
    GameObject* head = t.w.CreateGameObject("Head");
    auto* body = head->AddComponent<MeshRenderer>();
    nlohmann::json f = {{"_lockMouse", true}, {"_playerCamera", "Head"}, {"_renderers", {"Head"}}};
    CharacterWorld::ReadFields(*t.view, f);
    // Must be set before the first frame, since the view remembers the mode it finds then and
    // returns to it whenever an overlay opens.
    Cursor::lockState = CursorLockMode::None;
    t.Frame();
    EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);

    // The head is at the origin, so the camera is 0.5 away here and 3 away below. The body is
    // hidden at the first distance and shown at the second.
    t.camera->transform().SetPosition({0, 0, 0.5f});
    t.Frame();
    EXPECT_FALSE(body->enabled()) << "camera inside the head";
    t.camera->transform().SetPosition({0, 0, 3});
    t.Frame();
    EXPECT_TRUE(body->enabled());

    OverlayGate::Provide(OverlayMember::Chat, [] { return true; });
    t.Frame();
    EXPECT_EQ(Cursor::lockState, CursorLockMode::None) << "the mode found before the first frame";
    OverlayGate::Provide(OverlayMember::Chat, nullptr);
    t.Frame();
    EXPECT_EQ(Cursor::lockState, CursorLockMode::Locked);

    t.view->SetModel(nullptr);
    // This is the same spot that hid the body before, so the mesh staying visible shows that the
    // view has let go of its renderers.
    t.camera->transform().SetPosition({0, 0, 0.5f});
    t.Frame();
    EXPECT_TRUE(body->enabled()) << "after SetModel nothing is hidden";
    // The lock mode is static and would carry over into whichever test runs next.
    Cursor::lockState = CursorLockMode::None;
}
