/*
 * Shows and hides the settings by switching its own object, together with a camera. Awake
 * publishes the screen and installs hooks that look up Instance when called, so they act on
 * whichever screen is published at that moment. While open, Update closes it for an advertisement
 * or counts towards showing the escape button on mobile.
 */
#include "game/ui/SettingScreen.h"

#include "engine/render/Camera.h"
#include "game/character/PlayerConfigger.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"

namespace brisko {

void SettingScreen::Fields(FieldVisitor& v) {
    v("OnStateSwitched", OnStateSwitched);
    v("_camera", _camera);
    v("_escButton", _escButton);
    v("_time", _time);
    v("_isMobile", _isMobile);
}

bool SettingScreen::IsActive() {
    SettingScreen* s = Instance.get();
    return s && s->gameObject().activeInHierarchy();
}

void SettingScreen::Awake() {
    PublishNewest(Instance, this);
    OverlayGate::Provide(OverlayMember::SettingScreen, [] { return SettingScreen::IsActive(); });
    GameHooks::switchSettingsScreen.Install(this, [] {
        if (SettingScreen* s = SettingScreen::Instance.get()) s->SwitchScreenState();
    });
    // The character's set-up wires the motor's menu key to whichever screen is published then.
    GameHooks::settingsTakesMenuKey.Install(this, [](RobloxController& motor) {
        SettingScreen* screen = SettingScreen::Instance.get();
        if (!screen) return;
        // The listener holds a Ref, so a key press after the screen is gone does nothing.
        motor.OnEscDown.AddListener(screen, [ref = Ref<SettingScreen>(screen)] {
            if (SettingScreen* s = ref.get()) s->SwitchScreenState();
        });
    });
    gameObject().SetActive(false);
}

void SettingScreen::OnDestroy() {
    GameHooks::switchSettingsScreen.Remove(this);
    GameHooks::settingsTakesMenuKey.Remove(this);
    ClearIfSelf(Instance, this);
}

void SettingScreen::ShowCamera(bool shown) {
    if (Camera* cam = _camera.get()) cam->gameObject().SetActive(shown);
}

void SettingScreen::SwitchScreenState() {
    // While the chat is up the request is ignored, for closing as well as for opening.
    if (OverlayGate::IsUp(OverlayMember::Chat)) return;
    const bool open = !gameObject().activeSelf();
    gameObject().SetActive(open);
    ShowCamera(open);
    // Raised after both switches, so listeners see the new state; the forced close in Update does
    // not raise it.
    OnStateSwitched.Invoke();
}

void SettingScreen::Update() {
    if (OverlayGate::IsUp(OverlayMember::AdsScreen)) {
        // Forced shut by the advertisement countdown: the camera goes with the screen.
        gameObject().SetActive(false);
        ShowCamera(false);
        return;
    }
    _timeCur += Time::deltaTime();
    if (_timeCur > _time && _isMobile)
        if (GameObject* esc = _escButton.get()) esc->SetActive(true);
}

void SettingScreen::OnDisable() {
    if (GameObject* esc = _escButton.get()) esc->SetActive(false);
    // The next opening waits the full _time again before the button appears.
    _timeCur = 0;
}

}  // namespace brisko
