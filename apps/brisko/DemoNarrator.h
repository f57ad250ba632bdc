// Drives the headless demo scene: earns and spends coins on a timer and says what happens.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class DemoNarrator : public Component {
public:
    /// True once the demo has played through.
    static bool Finished() { return _finished; }
    void Fields(FieldVisitor& v) override {
        v("_steps", _steps);
        v("_interval", _interval);
    }

protected:
    void Start() override;

private:
    Routine Play();
    int _steps = 6;
    float _interval = 1.0f;
    static inline bool _finished = false;
};

}  // namespace brisko
