// The offline set-up with the real player and camera templates, in a headless world.
#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/camera/CameraTypes.h"
#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/character/AnimatorController.h"
#include "game/character/CameraView.h"
#include "game/character/CharacterTypes.h"
#include "game/character/PlayerConfigger.h"
#include "game/core/GameHooks.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;
using nlohmann::json;

namespace {

// Loads a small scene whose player comes from a template and lets the set-up component do the
// rest. The scene itself holds only the main camera; the two view cameras are made by the set-up
// from the templates named in its fields.
struct SetupWorld {
    World w{Options()};
    static WorldOptions Options() {
        // The scene names its components by text, so the types have to be registered before it is
        // loaded. Options runs while w is being initialised, which is before the constructor body
        // below.
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterPhysicsTypes();
        RegisterInputTypes();
        RegisterCameraTypes();
        RegisterAnimTypes();
        RegisterAudioTypes();
        RegisterRenderTypes();
        RegisterCharacterTypes();
        WorldOptions o;
        o.assetsDir = BRISKO_ASSETS_DIR;
        return o;
    }
    SetupWorld() {
        w.LoadSceneNow(json::parse(R"({"objects": [
            {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "CameraBrain"}]},
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
            {"template": "Player", "name": "Player", "position": [0, 0.9, 0]},
            {"name": "PlayerSetup", "components": [{"type": "PlayerConfigger", "_controller": "Player",
                "TPSTemplate": "CameraTPS", "FPSTemplate": "CameraFPS",
                "_cameraCenterTPS": "Player/CameraCenterTPS", "_cameraCenterFPS": "Player/CameraCenterFPS",
                "_cameraView": "Player/Heading", "_inputs": "Player"}]}]})"),
                       "setup", -1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w.Frame(1.0 / 60);
    }
    GameObject* player() { return w.FindByPath("Player"); }
};

}  // namespace

TEST(PlayerConfigger, PreparesTheCharacterCamerasAndMenuKey) {
    int escapes = 0;
    Transform* handedToCourse = nullptr;
    // Both hooks are in place before the world is created, since the set-up calls them during its
    // first frames.
    GameHooks::settingsTakesMenuKey = [&](RobloxController& motor) { motor.OnEscDown.AddListener([&] { ++escapes; }); };
    GameHooks::courseTakesPlayer = [&](Transform* t) { handedToCourse = t; };

    SetupWorld s;
    // Half a second lets the set-up run and the character come to rest, which the grounded check
    // below relies on.
    s.Frames(30);
    GameObject* player = s.player();
    ASSERT_NE(player, nullptr);
    auto* setup = s.w.FindByPath("PlayerSetup")->GetComponent<PlayerConfigger>();
    ASSERT_TRUE(setup->TPS && setup->FPS) << "both cameras made from their templates";
    EXPECT_EQ(setup->TPS->GetComponent<VirtualCamera>()->follow.get(), player->transform().Find("CameraCenterTPS"));
    EXPECT_EQ(setup->FPS->GetComponent<VirtualCamera>()->follow.get(), player->transform().Find("CameraCenterFPS"));
    EXPECT_EQ(handedToCourse, &player->transform()) << "the course manager gets the character itself";

    // Offline nothing else enables the probe: the set-up does, and the model is the local player's.
    EXPECT_TRUE(player->GetComponent<GroundCheck>()->enabled());
    EXPECT_TRUE(player->GetComponent<AnimatorController>()->IsLocalPlayer);
    EXPECT_TRUE(player->GetComponent<GroundCheck>()->IsGrounded());

    CameraView* view = CameraView::Instance.get();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->VState(), ViewState::TrdPS);
    EXPECT_FLOAT_EQ(setup->TPS->GetComponent<CamRigRotation>()->cval, MouseSensitivityManager::kDefaultSensitivity);

    InputSystem& input = InputSystem::Ensure(s.w);
    // The menu key reaches the settings hook's listener; V switches the view; the wheel zooms.
    input.keyboard().Press("escape");
    s.Frames(1);
    input.keyboard().Release("escape");
    s.Frames(1);
    EXPECT_EQ(escapes, 1);
    input.keyboard().Press("v");
    // The key is held for two frames but may switch only once: a second switch would bring third
    // person back.
    s.Frames(2);
    input.keyboard().Release("v");
    EXPECT_EQ(view->VState(), ViewState::FPS);
    auto* body = setup->TPS->GetComponent<FramingBody>();
    const float before = body->cameraDistance;
    input.mouse().Scroll({0, 3 * 120});
    s.Frames(2);
    // The scroll of 360 is worth 0.36, as in the zoom test, but arrives from the mouse with the
    // opposite sign to a direct OnZoom call. The third-person camera takes it even though first
    // person is selected at this point.
    EXPECT_NEAR(body->cameraDistance, before - 0.36f, 1e-3f);  // turned away: closer

    // A jump works offline.
    int jumps = 0;
    player->GetComponent<RobloxController>()->OnJumpPressed.AddListener([&] { ++jumps; });
    input.keyboard().Press("space");
    s.Frames(2);
    input.keyboard().Release("space");
    // With the two frames before it this is about 0.37 s after the press, while the character is
    // still well above its starting height of 0.9.
    s.Frames(20);
    EXPECT_EQ(jumps, 1);
    EXPECT_GT(player->transform().position().y, 1.5f);

    // The hooks are global and capture locals of this test by reference, so they must be cleared
    // before those locals go away.
    GameHooks::settingsTakesMenuKey = nullptr;
    GameHooks::courseTakesPlayer = nullptr;
}
