/*
 * Keeps a running record of what a 2D input action delivers: a call count, the latest vector and
 * the greatest length reached, which State turns into JSON without resetting.
 */
#include "apps/brisko/InputProbe.h"

#include <algorithm>

namespace brisko {

Ref<InputProbe> InputProbe::Instance;

void InputProbe::Awake() { PublishNewest(Instance, this); }

void InputProbe::OnDestroy() { ClearIfSelf(Instance, this); }

void InputProbe::OnMove(const CallbackContext& context) {
    ++_calls;
    // Calls past the 32nd still count in _calls, but their phases are dropped.
    if (_phases.size() < 32) _phases.push_back(ToString(context.phase));
    _move = context.ReadValue<Vector2>();
    _maxLength = std::max(_maxLength, _move.magnitude());
}

nlohmann::json InputProbe::State() const {
    return {{"calls", _calls},
            {"phases", _phases},
            {"move", {_move.x, _move.y}},
            {"moveLength", _move.magnitude()},
            {"maxMoveLength", _maxLength}};
}

}  // namespace brisko
