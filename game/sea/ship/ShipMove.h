// The helm-driven ship: one mast in a wind of its own gives thrust, the keel yaws it with
// speed, the hull leans while it turns, and an indicator shows the wind.
#pragma once

#include "engine/core/Engine.h"
#include "game/sea/ship/ShipMath.h"

namespace brisko::vantrell::ship {

class ShipMove : public Component {
public:
    ShipMotion motion;
    Vector2 MaxMastRotation{-80, 80};
    Vector3 sailDirection{};
    Vector3 wind{};
    float rotationKeel = 0;
    float CrossWindSail = 0;
    Ref<GameObject> Sails;
    Ref<GameObject> Wind;
    Ref<GameObject> Keel;
    Ref<Transform> _shipCarkas;

    void SetKeelRotation(float angle);
    void SetKeelRotationSingle(float value);
    void SetSailsRotation(float angle);
    void SetSailsRotationSingle(float value);
    void UpdateWind(float x, float y) { wind = Vector3{y, 0, -x}; }
    /// Limits and logs "clapm angle = {0}".
    float NormilizeAndClapmAngle(float angle, Vector2 range);
    /// The thrust the mast gives in the current wind.
    float Acceleration() const;
    /// The heading the ship steers by (without the lean).
    float Heading() const { return _steer.heading().eulerAngles().y; }

    void Fields(FieldVisitor& v) override {
        motion.Fields(v);
        v("MaxMastRotation", MaxMastRotation);
        v("wind", wind);
        v("Sails", Sails);
        v("Wind", Wind);
        v("Keel", Keel);
        v("_shipCarkas", _shipCarkas);
    }

protected:
    void FixedUpdate() override;
    void Update() override;

private:
    HeadingAndLean _steer;
};

}  // namespace brisko::vantrell::ship
