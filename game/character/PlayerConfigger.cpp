#include "game/character/PlayerConfigger.h"

#include "engine/camera/VirtualCamera.h"
#include "engine/input/PlayerInput.h"
#include "game/character/AnimatorController.h"
#include "game/character/CameraView.h"
#include "game/character/GroundCheck.h"
#include "game/character/RobloxController.h"

namespace brisko {

void PlayerConfigger::Fields(FieldVisitor& v) {
    v("_controller", _controller);
    v("TPSTemplate", TPSTemplate);
    v("FPSTemplate", FPSTemplate);
    v("_cameraCenterTPS", _cameraCenterTPS);
    v("_cameraCenterFPS", _cameraCenterFPS);
    v("_cameraView", _cameraView);
    v("_inputs", _inputs);
    v("PCLook", PCLook);
    v("MobileLook", MobileLook);
    v("desktopActionMap", desktopActionMap);
    v("zoomAction", zoomAction);
}

GameObject* PlayerConfigger::MakeCamera(const TemplateRef& tpl, const Ref<Transform>& follow, const char* name) {
    if (!tpl) {
        Log::Warning("PlayerConfigger: no {0} camera template; that view is missing", name);
        return nullptr;
    }
    GameObject* cam = world().Instantiate(tpl);
    if (!cam) return nullptr;
    if (auto* vcam = cam->GetComponent<VirtualCamera>()) vcam->SetFollow(follow.get());
    return cam;
}

void PlayerConfigger::ConnectLook(GameObject* camera) {
    PlayerInput* input = _inputs.get();
    auto* provider = camera ? camera->GetComponent<CameraInputProvider>() : nullptr;
    if (!input || !provider) return;
    if (InputAction* look = input->FindAction(PCLook)) provider->SetLookAction(look, &input->gameObject());
}

void PlayerConfigger::ConnectZoom(GameObject* camera) {
    PlayerInput* input = _inputs.get();
    auto* zoom = camera ? camera->GetComponent<CamRigZoom>() : nullptr;
    InputAction* wheel = input ? input->FindAction(zoomAction) : nullptr;
    if (!zoom || !wheel) return;
    Ref<CamRigZoom> target(zoom);
    wheel->performed.AddListener(zoom, [target](const CallbackContext& c) {
        if (CamRigZoom* z = target.get()) z->OnZoom(c);
    });
}

void PlayerConfigger::Start() {
    if (auto* manager = MouseSensitivityManager::Instance.get()) manager->_cameraView = _cameraView;

    TPS = Ref<GameObject>(MakeCamera(TPSTemplate, _cameraCenterTPS, "third-person"));
    FPS = Ref<GameObject>(MakeCamera(FPSTemplate, _cameraCenterFPS, "first-person"));

    if (CameraView* view = _cameraView.get()) view->Init(FPS.get(), TPS.get());

    // The scene's own scheme: keyboard and mouse, until the scheme switcher decides.
    if (PlayerInput* input = _inputs.get()) input->SwitchCurrentActionMap(desktopActionMap);
    ConnectLook(FPS.get());
    ConnectLook(TPS.get());
    ConnectZoom(TPS.get());

    if (schemeHook) schemeHook(*this);
    if (courseHook) courseHook(*this);
    if (settingsHook) settingsHook(*this);

    // Nothing else turns on the ground probe offline: without it jumping never works.
    if (RobloxController* motor = _controller.get()) {
        if (GroundCheck* probe = motor->groundCheck()) probe->SetEnabled(true);
        if (auto* anim = motor->GetComponent<AnimatorController>()) anim->IsLocalPlayer = true;
    }
}

}  // namespace brisko
