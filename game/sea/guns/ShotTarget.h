// Something to shoot at: counts the hits it takes and breaks (switches off, leaving its
// debris template) after enough of them. A rigid body on it is pushed by the shot.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class ShotTarget : public Component {
public:
    int hitsToBreak = 1;
    TemplateRef debris;
    Event<> OnBroken;

    void TakeHit(Vector3 point);
    int hits() const { return _hits; }
    bool broken() const { return _broken; }

    void Fields(FieldVisitor& v) override {
        v("hitsToBreak", hitsToBreak);
        v("debris", debris);
        v("OnBroken", OnBroken);
    }

    ShotTarget() { SkipFrameHooks(); }

private:
    int _hits = 0;
    bool _broken = false;
};

}  // namespace brisko
