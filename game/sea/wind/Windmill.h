// Turns a windmill about the vertical at a steady rate.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Windmill : public Component {
public:
    float _rotationSpeed = 5;
    void Fields(FieldVisitor& v) override { v("_rotationSpeed", _rotationSpeed); }

protected:
    void Update() override {
        const float y = transform().eulerAngles().y;
        transform().SetEulerAngles({0, y + _rotationSpeed * Time::deltaTime(), 0});
    }
};

}  // namespace brisko
