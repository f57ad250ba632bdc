// A listener for automated runs: records what the move action delivers, for the state dump.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/InputActions.h"

namespace brisko {

class InputProbe : public Component {
public:
    static Ref<InputProbe> Instance;

    /// Wired to a 2D action (every phase).
    void OnMove(const CallbackContext& context);
    /// {"calls", "phases", "move": [x, y], "moveLength", "maxMoveLength"}.
    nlohmann::json State() const;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int _calls = 0;
    std::vector<std::string> _phases;  // the first few, in order
    Vector2 _move;
    float _maxLength = 0;
};

}  // namespace brisko
