// What the first-person player looks at: the controller's interactable probe publishes
// the object it found here, so props can react without knowing the controller.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

struct FirstPersonProbe {
    static inline Ref<GameObject> found;
    static GameObject* LookedAt() { return found.get(); }
};

}  // namespace brisko
