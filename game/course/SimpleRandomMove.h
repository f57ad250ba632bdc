// A wanderer: every 3 seconds picks a new target within 8 units of the world's origin at
// the level's player height, and eases toward it every frame.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class SimpleRandomMove : public Component {
public:
    static constexpr float kRange = 8.0f;
    static constexpr float kRetargetSeconds = 3.0f;

    Vector3 nextposition{};
    float const_height = 0.0f;

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    Routine Wander();

    float _speed = 3.0f;
};

}  // namespace brisko
