// One sail of a ship: its facing (the view object's forward), its share of the sails'
// weight and how far it is set; gives thrust from a wind.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko::vantrell::ship {

struct Sail {
    std::string Name;
    Ref<GameObject> sailView;
    float sailWeight = 1;
    float _sailArea = 1;
    Vector2 maxSailRotation{-80, 80};
    float thrustK = 1;
    Event<> OnSailWeightChange;
    Event<float> OnSailAreaChange;

    float sailWeightNormilized() const { return _sailWeightNormilized; }
    float sailAreaValue() const { return _sailArea; }

    void NormilizeWeights(float totalWights) { _sailWeightNormilized = totalWights > 0 ? sailWeight / totalWights : 0; }
    float GetThrustFairWind(float fairWindK) {
        thrustK = _sailArea * _sailWeightNormilized * fairWindK;
        return thrustK;
    }
    float GetThrustFairWind(Vector3 wind, Transform* shipBody);
    void SetSailArea(float value) {
        _sailArea = Mathf::Clamp01(value);
        OnSailAreaChange.Invoke(_sailArea);
    }
    void SetSailRotation(float angle);

    void Fields(FieldVisitor& v) {
        v("Name", Name);
        v("sailView", sailView);
        v("sailWeight", sailWeight);
        v("_sailArea", _sailArea);
        v("maxSailRotation", maxSailRotation);
    }

private:
    float _sailWeightNormilized = 0;
};

}  // namespace brisko::vantrell::ship
