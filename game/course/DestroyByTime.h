// Removes its own object a set time after its first frame.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class DestroyByTime : public Component {
public:
    void Fields(FieldVisitor& v) override { v("_time", _time); }

protected:
    void Start() override;

private:
    float _time = 0.0f;
};

}  // namespace brisko
