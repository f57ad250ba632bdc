/*
 * Switches off the referenced ground collider on request; with no collider set, the request does
 * nothing.
 */
#include "game/course/Platform.h"

#include "engine/physics/Collider.h"

namespace brisko {

void Platform::Fields(FieldVisitor& v) { v("_ground", _ground); }

void Platform::DisableGround() {
    if (auto* ground = _ground.get()) ground->SetEnabled(false);
}

}  // namespace brisko
