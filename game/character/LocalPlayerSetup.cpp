/*
 * Builds the local player's two cameras and wires them to the view, the input and the game's
 * hooks. The cameras come first because the later steps take them from the LocalCharacter, which
 * also carries the results back to the caller. A camera that could not be made stays null, and the
 * look and zoom helpers then return without connecting anything.
 */
#include "game/character/LocalPlayerSetup.h"

#include "engine/camera/VirtualCamera.h"
#include "engine/input/PlayerInput.h"
#include "game/character/CameraView.h"
#include "game/character/RobloxController.h"
#include "game/core/GameHooks.h"

namespace brisko {

namespace {

// Returns null both for an unset template, which is logged, and for a failed instantiation, which
// is not.
GameObject* MakeCamera(World& world, const TemplateRef& tpl, Transform* follow, const char* name) {
    if (!tpl) {
        Log::Warning("Player set-up: no {0} camera template; that view is missing", name);
        return nullptr;
    }
    GameObject* cam = world.Instantiate(tpl);
    if (!cam) return nullptr;
    if (auto* vcam = cam->GetComponent<VirtualCamera>()) vcam->SetFollow(follow);
    return cam;
}

void ConnectZoom(GameObject* camera, PlayerInput* input, const std::string& action) {
    auto* zoom = camera ? camera->GetComponent<CamRigZoom>() : nullptr;
    InputAction* wheel = input ? input->FindAction(action) : nullptr;
    if (!zoom || !wheel) return;
    // The listener holds a Ref and asks it again at each wheel event, so it does nothing once the
    // Ref yields null.
    Ref<CamRigZoom> target(zoom);
    wheel->performed.AddListener(zoom, [target](const CallbackContext& c) {
        if (CamRigZoom* z = target.get()) z->OnZoom(c);
    });
}

}  // namespace

void LocalPlayerSetup::ConnectLook(GameObject* camera, PlayerInput* input, const std::string& action) {
    auto* provider = camera ? camera->GetComponent<CameraInputProvider>() : nullptr;
    if (!input || !provider) return;
    if (InputAction* look = input->FindAction(action)) provider->SetLookAction(look, &input->gameObject());
}

void LocalPlayerSetup::Run(World& world, LocalCharacter& c) {
    // Replaces the manager's view even when c.cameraView is null.
    if (auto* manager = MouseSensitivityManager::Instance.get()) manager->_cameraView = Ref<CameraView>(c.cameraView);

    c.TPS = MakeCamera(world, c.TPSTemplate, c.cameraCenterTPS, "third-person");
    c.FPS = MakeCamera(world, c.FPSTemplate, c.cameraCenterFPS, "first-person");
    if (c.cameraView) c.cameraView->Init(c.FPS, c.TPS);

    // The hook gets the whole struct with both cameras filled in, so it can choose the action map
    // and connect the look itself; MobileLook is of use to it alone, as the fallback below reads
    // just PCLook.
    if (GameHooks::initInputScheme) {
        GameHooks::initInputScheme(c);
    } else {
        // No scheme switcher: the keyboard-and-mouse map drives the character and cameras.
        if (c.inputs) c.inputs->SwitchCurrentActionMap(c.desktopActionMap);
        ConnectLook(c.FPS, c.inputs, c.PCLook);
        ConnectLook(c.TPS, c.inputs, c.PCLook);
    }
    // Stands outside the branch because the wheel is connected the same way with or without a
    // scheme switcher.
    ConnectZoom(c.TPS, c.inputs, c.zoomAction);

    if (c.motor) {
        GameHooks::courseTakesPlayer(&c.motor->transform());
        GameHooks::settingsTakesMenuKey(*c.motor);
    }
}

}  // namespace brisko
