/*
 * Copies the scene's references and settings into a LocalCharacter, runs the shared set-up on it,
 * and then does the extra steps an offline character needs. The cameras are made during Start, so
 * TPS and FPS are not among the visited fields.
 */
#include "game/character/PlayerConfigger.h"

#include "engine/input/PlayerInput.h"
#include "game/character/AnimatorController.h"
#include "game/character/CameraView.h"
#include "game/character/GroundCheck.h"
#include "game/character/LocalPlayerSetup.h"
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

void PlayerConfigger::Start() {
    // The online flag keeps its default of false, which tells a scheme hook that this is the
    // offline character.
    LocalCharacter c;
    c.motor = _controller.get();
    c.cameraView = _cameraView.get();
    c.inputs = _inputs.get();
    c.cameraCenterTPS = _cameraCenterTPS.get();
    c.cameraCenterFPS = _cameraCenterFPS.get();
    c.TPSTemplate = TPSTemplate;
    c.FPSTemplate = FPSTemplate;
    c.PCLook = PCLook;
    c.MobileLook = MobileLook;
    c.desktopActionMap = desktopActionMap;
    c.zoomAction = zoomAction;
    LocalPlayerSetup::Run(world(), c);
    // Run writes the cameras into the local struct, which ends with this method, so they are kept
    // here; either may be null.
    TPS = Ref<GameObject>(c.TPS);
    FPS = Ref<GameObject>(c.FPS);

    // Nothing else turns on the ground probe offline: without it jumping never works.
    if (RobloxController* motor = _controller.get()) {
        if (GroundCheck* probe = motor->groundCheck()) probe->SetEnabled(true);
        // The animator component is looked up on the motor's own object and may be absent.
        if (auto* anim = motor->GetComponent<AnimatorController>()) anim->IsLocalPlayer = true;
    }
}

}  // namespace brisko
