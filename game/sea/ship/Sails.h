// The sails of a ship: normalises their weights before the first frame and sums their
// thrust in a wind.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "game/sea/ship/Sail.h"

namespace brisko::vantrell::ship {

class Sails : public Component {
public:
    std::vector<Sail> SailsList;
    Ref<Transform> shipBody;
    Event<float> OnTotalWeightReady;

    /// windPower × the sum of every sail's thrust in windDirection.
    float GetSailsPower(Vector3 windDirection, float windPower);
    static float NormilizeAndClapmAngle(float angle, Vector2 range);

    void Fields(FieldVisitor& v) override {
        v("SailsList", SailsList);
        v("shipBody", shipBody);
    }

protected:
    void Start() override;
};

}  // namespace brisko::vantrell::ship
