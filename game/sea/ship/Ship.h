// The sailing ship: thrust from its sails in the global wind, a constant drag, yaw from
// its keel growing with speed, and a lean while it turns. Moved kinematically.
#pragma once

#include "engine/core/Engine.h"
#include "game/sea/ship/ShipMath.h"

namespace brisko::vantrell::ship {

class Sails;

class Ship : public Component {
public:
    ShipMotion motion;
    Ref<Sails> sailsController;
    Ref<Transform> Keel;
    Ref<Transform> ShipBody;
    float keelRotation = 0;

    void SetKeelRotation(float angle);
    void SetKeelRotationSingle(float value);
    Transform& Body() { return ShipBody ? *ShipBody : transform(); }

    void Fields(FieldVisitor& v) override {
        motion.Fields(v);
        v("sailsController", sailsController);
        v("Keel", Keel);
        v("ShipBody", ShipBody);
    }

protected:
    void Awake() override {
        if (!ShipBody) ShipBody = Ref<Transform>(&transform());
    }
    void FixedUpdate() override;
    void Update() override;

private:
    HeadingAndLean _steer;
};

}  // namespace brisko::vantrell::ship
