// A ship's keel: turned by whole angles within its limits, or by at most one degree per
// call against the input's sign.
#pragma once

#include "engine/core/Engine.h"

namespace brisko::vantrell::ship {

/// Sets keel's local Euler y to angle limited to range (x and z kept).
void SetKeelAngle(Transform& keel, float angle, Vector2 range);
/// Turns keel by −value clamped to −1..1 degrees, within range; logs the step.
void StepKeelAngle(Transform& keel, float value, Vector2 range);

class Keel : public Component {
public:
    Ref<Transform> keelTransform;
    Vector2 MaxKeelRotation{-40, 40};

    void SetKeelRotation(float angle) { SetKeelAngle(Target(), angle, MaxKeelRotation); }
    void SetKeelRotationSingle(float value) { StepKeelAngle(Target(), value, MaxKeelRotation); }
    Vector3 GetKeelRotation() { return Target().forward(); }

    void Fields(FieldVisitor& v) override {
        v("keelTransform", keelTransform);
        v("MaxKeelRotation", MaxKeelRotation);
    }

protected:
    void Awake() override { SetKeelRotation(0); }

private:
    Transform& Target() { return keelTransform ? *keelTransform : transform(); }
};

}  // namespace brisko::vantrell::ship
