// A launcher that holds a player (collider off, placed at its mouth) and throws the
// player up.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class CharacterController;

class HollrandGun : public Component {
public:
    void UserTryBeGunned(GameObject* user);
    void PrepareFire();
    void Jump();
    GameObject* current() const { return _current.get(); }

    HollrandGun() { SkipFrameHooks(); }

private:
    Ref<GameObject> _current;
    Ref<CharacterController> _char;
};


}  // namespace brisko
