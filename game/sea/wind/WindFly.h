// One wind line: drifts with the level's wind and raises OnDestroyObject when it goes.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class WindFly : public Component {
public:
    float speed = 5;
    Event<> OnDestroyObject;
    void Fields(FieldVisitor& v) override { v("speed", speed); }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override { OnDestroyObject.Invoke(); }
};

}  // namespace brisko
