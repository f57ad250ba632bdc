// The control scheme switcher with the real player, camera and settings templates.
#include <gtest/gtest.h>

#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/camera/CameraTypes.h"
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/character/CameraView.h"
#include "game/character/CharacterTypes.h"
#include "game/character/PlayerConfigger.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"
#include "game/course/CourseTypes.h"
#include "game/course/PlayerSave.h"
#include "game/input/ControlTypes.h"
#include "game/input/InputSchemeSwitcher.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/SettingScreen.h"
#include "tests/support/MemoryWorld.h"

using namespace brisko;
using nlohmann::json;

namespace {

// Checks which control scheme a scene ends up with: keyboard or touch. SchemeWorld loads a small
// course, and the tests step three frames before they read back the player's action map, the touch
// canvas and the ocean material. Component types are registered here before the world exists,
// because the scene names them as strings. The touch screen flag and the chat hook are global, so
// a test sets them before it builds its world and puts them back afterwards.
WorldOptions Options() {
    RegisterCoreTypes();
    RegisterUiTypes();
    RegisterPhysicsTypes();
    RegisterInputTypes();
    RegisterCameraTypes();
    RegisterAnimTypes();
    RegisterAudioTypes();
    RegisterRenderTypes();
    RegisterCharacterTypes();
    RegisterCourseTypes();
    RegisterFrontEndTypes();
    RegisterControlTypes();
    MemoryPrefs* prefs = nullptr;
    WorldOptions o = test::MemoryOptions(prefs);
    // The scene names templates such as Player and CameraTPS without defining them, so the world
    // needs the real assets directory.
    o.assetsDir = BRISKO_ASSETS_DIR;
    return o;
}

/// The course's set-up in small: player, cameras, settings screen, ocean, touch canvas.
struct SchemeWorld {
    // Initialised before the constructor body runs, so the types are registered by the time the
    // scene loads.
    World w{Options()};
    // Each flag changes one thing: withStore adds the PlayerSave object, withOcean adds the Sea
    // object with its reference, and debug goes into _isMobileDebug.
    explicit SchemeWorld(bool withStore = true, bool withOcean = true, bool debug = false) {
        // Touch starts inactive, so a shown canvas can only come from the scheme. The ground is 1
        // high and centred at -0.5, which puts its top at 0, below the player's 0.9.
        json objects = json::parse(R"([
            {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}, {"type": "CameraBrain"}]},
            {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
            {"template": "SettingsScreen", "name": "SettingsScreen"},
            {"name": "Touch", "active": false, "components": [{"type": "Canvas"}]},
            {"template": "Player", "name": "Player", "position": [0, 0.9, 0]},
            {"name": "PlayerSetup", "components": [{"type": "PlayerConfigger", "_controller": "Player",
                "TPSTemplate": "CameraTPS", "FPSTemplate": "CameraFPS",
                "_cameraCenterTPS": "Player/CameraCenterTPS", "_cameraCenterFPS": "Player/CameraCenterFPS",
                "_cameraView": "Player/Heading", "_inputs": "Player"}]}])");
        // The two ocean materials have different names, so the name alone tells which one was
        // applied.
        json switcher = {{"type", "InputSchemeSwitcher"}, {"_mobileInputCanvas", "Touch"},
                         {"_setting", "SettingsScreen/Screen"}, {"_oceanMTLPC", "Water"},
                         {"_oceanMTLM", "WaterMobile"}, {"_isMobileDebug", debug}};
        // The _ocean key is added only together with the object it names; without an ocean the
        // reference is left out, not left pointing at nothing.
        if (withOcean) {
            objects.push_back(json::parse(
                R"({"name": "Sea", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]})"));
            switcher["_ocean"] = "Sea";
        }
        if (withStore) objects.push_back(json::parse(R"({"name": "Managers", "components": [{"type": "PlayerSave"}]})"));
        json holder = json::object();
        holder["name"] = "Switcher";
        // json::array makes the list explicit; plain braces around a single json value can be read
        // as a copy of that value.
        holder["components"] = json::array({switcher});
        // The switcher is listed ahead of the player, settings screen and save store that it
        // depends on, so the tests also cover that order.
        objects.insert(objects.begin(), holder);
        w.LoadSceneNow(json{{"objects", objects}}, "scheme", -1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) w.Frame(1.0 / 60);
    }
    // Reads the static Instance, not this world: with two worlds alive the answer is the same
    // whichever of them is asked.
    InputSchemeSwitcher& switcher() { return *InputSchemeSwitcher::Instance; }
    PlayerInput& input() { return *w.FindByPath("Player")->GetComponent<PlayerInput>(); }
    std::string map() { return input().currentActionMap() ? input().currentActionMap()->name() : ""; }
    bool canvasShown() { return w.FindByPath("Touch")->activeSelf(); }
    // Needs a world built with an ocean, since the Sea lookup is not checked. An empty name means
    // that no material is set.
    std::string oceanMaterial() {
        auto m = w.FindByPath("Sea")->GetComponent<MeshRenderer>()->sharedMaterial();
        return m ? m->name : "";
    }
};

// Holds the application-wide touch screen flag for a scope. The end of the scope sets it to false,
// not to the earlier value, so a nested use suits only an outer scope that had false. Declare it
// before the world, so that it outlives it.
struct TouchScreenPresent {
    explicit TouchScreenPresent(bool present) { Application::SetTouchScreen(present); }
    ~TouchScreenPresent() { Application::SetTouchScreen(false); }
};

}  // namespace

TEST(InputSchemeSwitcher, ChoosesTheSchemeFromTheRealDeviceOnceTheRecordHasLoaded) {
    struct Case {
        bool touchScreen;
        bool debug;
        bool touchScheme;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "touch screen " << c.touchScreen << ", debug " << c.debug);
        TouchScreenPresent touch(c.touchScreen);
        // Starts at the wrong answer, so the check below passes only if the hook was really
        // called.
        bool chatMobile = !c.touchScheme;
        GameHooks::setChatMobile = [&](bool mobile) { chatMobile = mobile; };
        SchemeWorld s(true, true, c.debug);
        s.Frames(3);
        ASSERT_TRUE(s.switcher().applied());
        // The record itself still says what the store forces on load.
        EXPECT_EQ(PlayerSave::Instance->Progress().platform, "isMobile");
        EXPECT_EQ(s.map(), c.touchScheme ? "PlayerMobile" : "Player");
        EXPECT_EQ(s.canvasShown(), c.touchScheme);
        EXPECT_EQ(SettingScreen::Instance->_isMobile, c.touchScheme);
        EXPECT_EQ(chatMobile, c.touchScheme);
        EXPECT_EQ(s.oceanMaterial(), c.touchScheme ? "WaterMobile" : "Water");
        // The lambda refers to a local of this pass, so the hook must not outlive it.
        GameHooks::setChatMobile = nullptr;
    }
}

TEST(InputSchemeSwitcher, DeviceKindsAndMissingPieces) {
    TouchScreenPresent touch(false);
    SchemeWorld s;
    s.Frames(3);
    ASSERT_EQ(s.map(), "Player");
    // Tablets play by touch; unknown kinds change nothing.
    s.switcher().ApplyDeviceKind("isTablet");
    EXPECT_EQ(s.map(), "PlayerMobile");
    // The map is still the tablet's here, so a kind that fell back to the desktop scheme would
    // show. "isdesktop" proves that upper and lower case matter.
    s.switcher().ApplyDeviceKind("");
    s.switcher().ApplyDeviceKind("isdesktop");
    EXPECT_EQ(s.map(), "PlayerMobile");
    s.switcher().ApplyDeviceKind("isDesktop");
    EXPECT_EQ(s.map(), "Player");
    // The debug flag is read when a kind is applied, not just at start-up, and it wins over a
    // desktop.
    s.switcher()._isMobileDebug = true;
    s.switcher().ApplyDeviceKind("isDesktop");
    EXPECT_EQ(s.map(), "PlayerMobile");
    EXPECT_TRUE(s.canvasShown());

    {
        // A level without an ocean keeps its scene's scheme.
        TouchScreenPresent touchNow(true);
        // Capturing starts before the world is built, so messages from loading are caught as well
        // as those from the frames.
        ScopedLogCapture log;
        SchemeWorld noOcean(true, false);
        noOcean.Frames(3);
        EXPECT_TRUE(log->Contains(LogLevel::Info, "return"));
        EXPECT_FALSE(noOcean.switcher().applied());
        EXPECT_EQ(noOcean.map(), "Player");
    }
    {
        // Without a save store there is no device kind: nothing changes.
        TouchScreenPresent touchNow(true);
        // The ocean stays in, so the save store is the only piece left out.
        SchemeWorld noStore(false);
        noStore.Frames(3);
        EXPECT_FALSE(noStore.switcher().applied());
        EXPECT_EQ(noStore.map(), "Player");
        EXPECT_FALSE(noStore.canvasShown());
    }
}

TEST(InputSchemeSwitcher, TheTouchMapReachesTheCharacter) {
    TouchScreenPresent touch(true);
    SchemeWorld s;
    s.Frames(3);
    ASSERT_EQ(s.map(), "PlayerMobile");
    InputSystem& input = InputSystem::Ensure(s.w);
    auto* motor = s.w.FindByPath("Player")->GetComponent<RobloxController>();
    // The result tells whether the path led to a control; without this check a wrong path would
    // show up only as a motionless character.
    ASSERT_TRUE(input.SendValueToControl("<Gamepad>/leftStick", InputValue::Vector({0, 1})));
    s.Frames(2);
    EXPECT_EQ(motor->axisMove(), (Vector2{0, 1}));
    // The look pad's pixels turn the cameras through the touch look action.
    auto* tps = s.w.FindByPath("PlayerSetup")->GetComponent<PlayerConfigger>()->TPS.get();
    ASSERT_NE(tps, nullptr);
    // 20 pixels come out as a look of 1.0, which is a factor of 0.05.
    ASSERT_TRUE(input.SendValueToControl("<Gamepad>/rightStick", InputValue::Vector({20, 0})));
    s.Frames(1);
    EXPECT_NEAR(tps->GetComponent<CameraInputProvider>()->ReadLook().x, 1.0f, 1e-4f);
    EXPECT_FALSE(CameraView::Instance->VState() == ViewState::Transition);
}
