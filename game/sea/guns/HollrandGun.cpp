/*
 * Remembers one user, with its character controller disabled, until Jump lifts it 10 world units
 * and lets go; PrepareFire merely logs.
 */
#include "game/sea/guns/HollrandGun.h"

#include "engine/physics/CharacterController.h"

namespace brisko {

void HollrandGun::UserTryBeGunned(GameObject* user) {
    Log::Info("I want to be gunned");
    if (!user) return;
    if (auto* cc = user->GetComponent<CharacterController>()) {
        cc->SetEnabled(false);
        _char = Ref<CharacterController>(cc);
    }
    // This zeroes the position relative to the user's current parent; no parent is set here.
    user->transform().SetLocalPosition(Vector3{});
    _current = Ref<GameObject>(user);
}

void HollrandGun::PrepareFire() {
    if (_current) Log::Info("Send user to space");
}

void HollrandGun::Jump() {
    if (!_current) return;
    Log::Info("TODO Release user");
    Transform& t = _current->transform();
    t.SetPosition(t.position() + Vector3{0, 10, 0});
    // The controller comes back on after the move, so it is off while the position jumps.
    if (_char) _char->SetEnabled(true);
    _current.reset();
}

}  // namespace brisko
