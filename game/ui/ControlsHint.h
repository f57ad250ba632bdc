// The controls shown on the course the first time it is played: the object stays up for a
// few seconds, then hides, and the preferences remember that it was seen.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class ControlsHint : public Component {
public:
    static constexpr const char* kSeenKey = "controlsHintSeen";
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    Routine HideLater();
    float _seconds = 10.0f;
};

}  // namespace brisko
