// The settings screen template in a small course of its own, with the offline player set-up:
// the menu key opens and closes it, its tabs switch pages, its sliders reach the settings.
#include "FrontEndWorld.h"
#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/camera/CameraTypes.h"
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "game/character/CameraView.h"
#include "game/character/CharacterTypes.h"
#include "game/course/CourseTypes.h"
#include "game/course/PlayerStoreConsts.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/LocalizationManager.h"
#include "game/ui/SettingScreen.h"
#include "game/ui/Stateble.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Drives the settings screen as a player would, by key presses and clicks, and checks what changes
// on the screen and outside it. The fixture registers the component types, then Load brings up the
// scene, Escape sends one full key stroke and At finds objects under the screen's panel. Both
// tests call Load first, because the screen instance and the panel paths come from the scene. The
// audio volume is static state that outlives a test, so the fixture sets it on both sides.
class SettingsSceneTest : public FrontEndTest {
protected:
    SettingsSceneTest() {
        RegisterPhysicsTypes();
        RegisterCameraTypes();
        RegisterAnimTypes();
        RegisterAudioTypes();
        RegisterRenderTypes();
        RegisterInputTypes();
        RegisterCharacterTypes();
        RegisterFrontEndTypes();
        // Starting from 1 means a later reading of 0 can only come from the mute click.
        AudioListener::SetVolume(1);
    }
    // The tabs test ends muted, at volume 0; without this reset that would carry over to later
    // tests in the same process.
    ~SettingsSceneTest() override { AudioListener::SetVolume(1); }

    void Load() {
        // Capture begins before the load, so an error logged while loading or during the 0.2
        // seconds after it fails the test with its text.
        ScopedLogCapture log;
        w.LoadSceneNow("SettingsCheck");
        Run(0.2);
        for (auto& e : log->Entries())
            EXPECT_NE(e.level, LogLevel::Error) << e.text;
    }
    // The key is down for one frame and up for the next, so a second call counts as a new press,
    // not a held key.
    void Escape() {
        InputSystem::Ensure(w).keyboard().Press("escape");
        Frame();
        InputSystem::Ensure(w).keyboard().Release("escape");
        Frame();
    }
    GameObject* At(const std::string& path) {
        GameObject* go = w.FindByPath("SettingsScreen/Screen/Panel/" + path);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a wrong path is reported by name.
        EXPECT_NE(go, nullptr) << path;
        return go;
    }
};

}  // namespace

TEST_F(SettingsSceneTest, TheMenuKeyOpensAndClosesTheScreenThroughTheMotor) {
    Load();
    ASSERT_NE(SettingScreen::Instance.get(), nullptr);
    EXPECT_FALSE(SettingScreen::IsActive());
    Escape();
    EXPECT_TRUE(SettingScreen::IsActive());
    EXPECT_TRUE(OverlayGate::All()) << "gameplay input is held while it is up";
    Escape();
    EXPECT_FALSE(SettingScreen::IsActive());

    // With the chat input open the key does nothing.
    OverlayGate::Provide(OverlayMember::Chat, [] { return true; });
    Escape();
    EXPECT_FALSE(SettingScreen::IsActive());
}

TEST_F(SettingsSceneTest, TabsSwitchPagesAndTheRowsReachTheSettings) {
    Load();
    Escape();
    ASSERT_TRUE(SettingScreen::IsActive());
    // These pointers stay in use across tab clicks: pages are switched on and off, not rebuilt.
    GameObject* sound = At("Pages/Sound");
    GameObject* controls = At("Pages/Controls");
    GameObject* language = At("Pages/Language");
    EXPECT_TRUE(sound->activeSelf());
    EXPECT_FALSE(controls->activeSelf());

    At("Tabs/Controls")->GetComponent<Button>()->Click();
    EXPECT_TRUE(controls->activeSelf());
    EXPECT_FALSE(sound->activeSelf());
    EXPECT_FALSE(language->activeSelf());
    // With Controls chosen, the Sound tab shows its Normal child, the look of an unselected tab.
    EXPECT_TRUE(At("Tabs/Sound/Normal")->activeSelf());
    Frame();

    // The sensitivity slider reaches the camera view the offline set-up gave the manager.
    At("Pages/Controls/SensitivitySlider")->GetComponent<Slider>()->SetValue(0.8f);
    EXPECT_FLOAT_EQ(prefs->GetFloat(PlayerStoreConsts::sensitivity), 0.8f);
    ASSERT_NE(MouseSensitivityManager::Instance.get(), nullptr);
    EXPECT_NE(MouseSensitivityManager::Instance->_cameraView.get(), nullptr);

    At("Tabs/Sound")->GetComponent<Button>()->Click();
    At("Pages/Sound/AudioIcon")->GetComponent<Button>()->Click();  // mute
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_TRUE(At("Pages/Sound/AudioIcon/Off")->activeSelf());

    At("Tabs/Language")->GetComponent<Button>()->Click();
    Frame();
    Text* label = At("Pages/Language/LanguageButton/Label")->GetComponent<Text>();
    // The label pointer is kept, so the next check shows that one click rewrites the same Text in
    // place.
    EXPECT_EQ(label->text, "Язык: Русский");
    At("Pages/Language/LanguageButton")->GetComponent<Button>()->Click();
    EXPECT_EQ(label->text, "Language: English");
    // The title lies outside the language page, so this proves the change reaches the rest of the
    // panel.
    EXPECT_EQ(At("Title")->GetComponent<Text>()->text, "Settings");

    At("Return")->GetComponent<Button>()->Click();
    EXPECT_FALSE(SettingScreen::IsActive());
}
