// A simple force-based float for rigid bodies whose water level is the height 0: below it
// the body is lifted, up to displacementAmount times gravity at depthBeforeSubmerged.
#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/Rigidbody.h"

namespace brisko {

class Floater : public Component {
public:
    Ref<Rigidbody> rigiBody;
    float depthBeforeSubmerged = 1;
    float displacementAmount = 3;
    void Fields(FieldVisitor& v) override {
        v("rigiBody", rigiBody);
        v("depthBeforeSubmerged", depthBeforeSubmerged);
        v("displacementAmount", displacementAmount);
    }
    /// The lift factor m at a height y (0 at or above the water).
    float LiftAt(float y) const;

protected:
    void FixedUpdate() override;
};

}  // namespace brisko
