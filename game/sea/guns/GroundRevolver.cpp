/*
 * Lets the player take a gun prop by pressing its key while looking at it or at one of its
 * children. Update makes those checks; Pick can also be called directly, so it tests _picked
 * itself and sets it before anything else, which keeps the pick-up to one time.
 */
#include "game/sea/guns/GroundRevolver.h"

#include "engine/input/NamedInput.h"
#include "game/sea/guns/FirstPersonProbe.h"

namespace brisko {

Routine GroundRevolver::Interaction(float timetointeraction) {
    _interacting = true;
    co_await Wait::Seconds(timetointeraction);
    _interacting = false;
}

void GunPickup::Update() {
    if (_picked) return;
    if (!Input::GetKeyDown(world(), _key)) return;
    GameObject* looked = FirstPersonProbe::LookedAt();
    if (!looked || (looked != &gameObject() && !looked->transform().IsChildOf(&transform()))) return;
    Pick();
}

void GunPickup::Pick() {
    if (_picked) return;
    _picked = true;
    if (auto* prop = GetComponent<InteractbleObject>()) prop->DoSomeThing(_pickTime);
    if (_handGun) _handGun->SetActive(true);
    OnPicked.Invoke();
    // The prop leaves the deck once its interaction has had its time.
    world().Destroy(&gameObject(), _pickTime);
}

}  // namespace brisko
