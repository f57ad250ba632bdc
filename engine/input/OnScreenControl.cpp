/*
 * Passes a widget's value to the input system, creating that system if needed, and logs only the
 * first failure of each component.
 */
#include "engine/input/OnScreenControl.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"

namespace brisko {

void OnScreenControl::SendValueToControl(InputValue value) {
    std::string error;
    if (InputSystem::Ensure(world()).SendValueToControl(controlPath(), value, &error)) return;
    if (!_reported) Log::Error("On-screen control on {0}: {1}", gameObject().name, error);
    _reported = true;
}

}  // namespace brisko
