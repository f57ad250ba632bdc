/*
 * Switches the local character between desktop and touch input. Awake installs a hook that first
 * connects the desktop controls, then hands the character's references to Init and asks for a
 * decision. That decision runs from RequestingEnvironmentData through ApplyDeviceKind to
 * ApplyScheme, with the debug flag going straight to touch. The device kind may arrive later
 * through PlayerSave's queue, so each step checks the references again.
 */
#include "game/input/InputSchemeSwitcher.h"

#include "engine/camera/VirtualCamera.h"
#include "engine/input/PlayerInput.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "game/character/CameraView.h"
#include "game/character/LocalPlayerSetup.h"
#include "game/core/GameHooks.h"
#include "game/course/PlayerSave.h"
#include "game/ui/SettingScreen.h"

namespace brisko {

void InputSchemeSwitcher::Fields(FieldVisitor& v) {
    v("_isMobileDebug", _isMobileDebug);
    v("_inputs", _inputs);
    v("_cameraView", _cameraView);
    v("_mobileInputCanvas", _mobileInputCanvas);
    v("_setting", _setting);
    v("FPSInput", FPSInput);
    v("TPSInput", TPSInput);
    v("PCLook", PCLook);
    v("MobileLook", MobileLook);
    v("_ocean", _ocean);
    v("_oceanMTLPC", _oceanMTLPC);
    v("_oceanMTLM", _oceanMTLM);
}

void InputSchemeSwitcher::Awake() {
    PublishNewest(Instance, this);
    // The local character's set-up (offline or online) reaches the switcher through this.
    GameHooks::initInputScheme.Install(this, [](LocalCharacter& c) {
        // The scene's own scheme first: keyboard and mouse, in case the switcher cannot decide.
        if (c.inputs) c.inputs->SwitchCurrentActionMap(c.desktopActionMap);
        LocalPlayerSetup::ConnectLook(c.FPS, c.inputs, c.PCLook);
        LocalPlayerSetup::ConnectLook(c.TPS, c.inputs, c.PCLook);
        InputSchemeSwitcher* switcher = Instance.get();
        // Without a switcher the desktop map and look actions set above stay in force.
        if (!switcher) return;
        // A null camera gives a null provider, which Init stores and HasAllReferences then
        // rejects.
        auto provider = [](GameObject* camera) { return camera ? camera->GetComponent<CameraInputProvider>() : nullptr; };
        switcher->Init(provider(c.FPS), provider(c.TPS), c.inputs, c.cameraView, c.PCLook, c.MobileLook);
        switcher->RequestingEnvironmentData();
    });
}

void InputSchemeSwitcher::OnDestroy() {
    ClearIfSelf(Instance, this);
    GameHooks::initInputScheme.Remove(this);
}

void InputSchemeSwitcher::Init(CameraInputProvider* fpsInput, CameraInputProvider* tpsInput, PlayerInput* inputs,
                               CameraView* cameraView, const std::string& pcLook, const std::string& mobileLook) {
    FPSInput = Ref<CameraInputProvider>(fpsInput);
    TPSInput = Ref<CameraInputProvider>(tpsInput);
    _inputs = Ref<PlayerInput>(inputs);
    _cameraView = Ref<CameraView>(cameraView);
    PCLook = pcLook;
    MobileLook = mobileLook;
}

// All or nothing: one empty reference or name stops the whole switch, so no scheme is half
// applied. ApplyScheme relies on this to dereference without further null checks.
bool InputSchemeSwitcher::HasAllReferences() const {
    return _inputs && _cameraView && _mobileInputCanvas && _setting && FPSInput && TPSInput && !PCLook.empty() &&
           !MobileLook.empty() && _ocean && !_oceanMTLPC.empty() && !_oceanMTLM.empty();
}

void InputSchemeSwitcher::RequestingEnvironmentData() {
    if (!HasAllReferences()) {
        Log::Info("return");
        return;
    }
    if (_isMobileDebug) {
        ApplyScheme(Scheme::Touch);
        return;
    }
    PlayerSave* save = PlayerSave::Instance.get();
    if (!save) {
        Log::Info("InputSchemeSwitcher: no save store, so no device kind; the scene's scheme stays");
        return;
    }
    // The device kind is known once the record has loaded.
    Ref<PlayerSave> store(save);
    // The callback holds a Ref and asks it again when it runs, since the store may be gone by
    // then.
    save->ExecuteMyDelegateInQueue(this, [this, store] {
        if (PlayerSave* s = store.get()) ApplyDeviceKind(s->DeviceKind());
    });
}

void InputSchemeSwitcher::ApplyDeviceKind(const std::string& deviceKind) {
    if (!HasAllReferences()) {
        Log::Info("return");
        return;
    }
    // With the debug flag set the kind is ignored and touch is applied, even for "isDesktop".
    if (!_isMobileDebug) {
        if (deviceKind == "isDesktop") {
            ApplyScheme(Scheme::Desktop);
            return;
        }
        // An unknown kind leaves the current scheme alone; phones and tablets share the touch
        // scheme.
        if (deviceKind != "isMobile" && deviceKind != "isTablet") return;
    }
    ApplyScheme(Scheme::Touch);
}

void InputSchemeSwitcher::ApplyScheme(Scheme scheme) {
    if (!HasAllReferences()) {
        Log::Info("return");
        return;
    }
    const bool touch = scheme == Scheme::Touch;
    PlayerInput* inputs = _inputs.get();
    inputs->SwitchCurrentActionMap(touch ? "PlayerMobile" : "Player");
    _cameraView->SetViewParam(!touch, touch ? 150.0f : 300.0f);
    _mobileInputCanvas->SetActive(touch);
    _setting->SetIsMobile(touch);
    InputAction* look = inputs->FindAction(touch ? MobileLook : PCLook);
    // A missing look action is only warned about: both providers still receive the null and the
    // rest of the scheme is applied.
    if (!look) Log::Warning("InputSchemeSwitcher: no look action \"{0}\"", touch ? MobileLook : PCLook);
    for (CameraInputProvider* provider : {FPSInput.get(), TPSInput.get()})
        provider->SetLookAction(look, &inputs->gameObject());
    GameHooks::setChatMobile(touch);
    _ocean->SetSharedMaterial(MaterialLibrary::Get(world(), touch ? _oceanMTLM : _oceanMTLPC));
    // Recorded last, so applied() and scheme() keep their earlier values when the reference check
    // returns early.
    _applied = true;
    _scheme = scheme;
}

}  // namespace brisko
