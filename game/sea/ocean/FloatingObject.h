// Rides the water without forces: every half second it samples the displaced surface above
// its anchor and glides in a straight line from the previous sample to the new one, so it
// lags one sample behind the water. Its rotation is left alone.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class FloatingObject : public Component {
public:
    void Fields(FieldVisitor& v) override {
        v("_anchor", _anchor);
        v("_timeBetweenNewCall", _timeBetweenNewCall);
    }
    Vector3 positionNext() const { return _positionNext; }
    Vector3 positionCurent() const { return _positionCurent; }

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    /// The water above the anchor; false (and nothing sampled) without an anchor or ocean.
    bool Sample(Vector3& out) const;

    Ref<Transform> _anchor;
    Vector3 _positionNext{};
    Vector3 _positionCurent{};
    float _timeBetweenNewCall = 0.5f;
    float _timeCurent = 0;
    bool _sampled = false;  // nothing to glide between before the first sample
};

}  // namespace brisko
