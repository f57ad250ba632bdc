/*
 * Enters the first-person components in the shared registry, each under a string equal to its
 * class name, together with the methods to be reached by name. One call to
 * RegisterFirstPersonTypes does it all.
 */
#include "game/character/fps/FirstPersonTypes.h"

#include "engine/core/Registry.h"
#include "game/character/fps/NewPlayerController.h"
#include "game/character/fps/PlayerController.h"
#include "game/character/fps/PlayerController2.h"
#include "game/character/fps/Walk.h"

namespace brisko {

void RegisterFirstPersonTypes() {
    auto& r = ComponentRegistry::Get();
    // The strings are the lookup keys: after a rename in C++, scene data that uses the old name is
    // still found only if the string stays as it was.
    r.Register<PlayerController>("PlayerController")
        .Method("OnMouseLookX", &PlayerController::OnMouseLookX)
        .Method("OnMouseLookY", &PlayerController::OnMouseLookY)
        .Method("OnMovement", &PlayerController::OnMovement)
        .Method("OnJump", &PlayerController::OnJump)
        .Method("OnFire", &PlayerController::OnFire)
        .Method("OnReloading", &PlayerController::OnReloading);
    r.Register<PlayerMovement>("PlayerMovement");
    r.Register<Walk>("Walk");
    r.Register<PlayerController2>("PlayerController2").Method("SetCanStand", &PlayerController2::SetCanStand);
    r.Register<NewPlayerController>("NewPlayerController").Method("SetGrounded", &NewPlayerController::SetGrounded);
    // Declared in NewPlayerController.h, as are SurfaceSlider and PlayerSpeed.
    r.Register<Mover>("Mover");
    r.Register<SurfaceSlider>("SurfaceSlider").Method("UseGravity", &SurfaceSlider::UseGravity);
    r.Register<PlayerSpeed>("PlayerSpeed").Method("SetSpeed", &PlayerSpeed::SetSpeed);
}

}  // namespace brisko
