// Raises events at its own life-cycle moments, with delayed variants, for scene wiring.
#pragma once

#include "engine/core/Engine.h"

namespace brisko::utils {

class CallOnUEvent : public Component {
public:
    Event<> callOnEnable;
    Event<> callOnDisable;
    Event<> OnStart;
    Event<> OnDelayEnable;
    Event<> OnDelayStart;
    Event<> OnDestroyObject;
    float delaySeconds = 1.0f;
    bool inited = false;

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override { callOnDisable.Invoke(); }
    void OnDestroy() override { OnDestroyObject.Invoke(); }

private:
    Routine DelayEnable();
    Routine DelayStart();
};

}  // namespace brisko::utils
