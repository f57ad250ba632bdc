// Emits wind lines upwind of itself, at random pauses, a bounded number at a time.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class WindParticles : public Component {
public:
    TemplateRef particleTemplate;
    Vector2 StartOffsetRange{25, 50};
    // Largest angle, in degrees, by which a line's start may lie to either side of straight
    // upwind.
    float MaxStartRange = 120;
    int MaxOnTimeParticles = 10;
    Vector2 RangeGenerateTime{0.5f, 4};
    // Set when the pause is over and consumed by the next Update, which emits one line and clears
    // it.
    bool canEmit = false;
    float emitpause = 5;
    // Lines alive now, not a running total: ObjectRemoved takes one off when a line goes.
    int totalemitted = 0;

    void EmitWindLine(float lifetime);
    void ObjectRemoved() { --totalemitted; }

    void Fields(FieldVisitor& v) override {
        v("particleTemplate", particleTemplate);
        v("StartOffsetRange", StartOffsetRange);
        v("MaxStartRange", MaxStartRange);
        v("MaxOnTimeParticles", MaxOnTimeParticles);
        v("RangeGenerateTime", RangeGenerateTime);
        v("emitpause", emitpause);
    }

protected:
    void Start() override { EmitWindLine(5); }
    void Update() override;

private:
    float _currenttime = 0;
};

}  // namespace brisko
