/*
 * Turns wind into thrust. Start hands every sail the total weight, from which it takes its share,
 * and GetSailsPower later adds up the sails' thrusts. A share is 0 until then, so the sail gives
 * no thrust.
 */
#include "game/sea/ship/Sails.h"

#include "game/sea/ship/ShipMath.h"

namespace brisko::vantrell::ship {

float Sail::GetThrustFairWind(Vector3 wind, Transform* shipBody) {
    if (!sailView) return 0;
    const Vector3 f = sailView->transform().forward();
    float t = Vector3::Dot(wind, f);
    // A sail turned 60 degrees from the hull, with a wind of 10 along its facing, keeps 10 × 0.5 =
    // 5 before area and share.
    if (shipBody) t *= Mathf::Clamp(Vector3::Dot(f, shipBody->forward()), -1.0f, 1.0f);
    thrustK = t * _sailArea * _sailWeightNormilized;
    return thrustK;
}

void Sail::SetSailRotation(float angle) {
    if (!sailView) return;
    const float a = LimitAngle(angle, maxSailRotation);
    Log::Info("{0}", a);
    Transform& t = sailView->transform();
    const Vector3 e = t.localEulerAngles();
    t.SetLocalEulerAngles({e.x, a, e.z});
}

float Sails::NormilizeAndClapmAngle(float angle, Vector2 range) { return LimitAngle(angle, range); }

void Sails::Start() {
    float sum = 0;
    for (auto& s : SailsList) sum += s.sailWeight;
    for (size_t i = 0; i < SailsList.size(); ++i)
        OnTotalWeightReady.AddListener(this, [this, i](float total) {
            // Captures the index rather than a reference, and checks it again, because the public
            // list may change after Start.
            if (i < SailsList.size()) SailsList[i].NormilizeWeights(total);
        });
    if (sum > 0) OnTotalWeightReady.Invoke(sum);
}

float Sails::GetSailsPower(Vector3 windDirection, float windPower) {
    float sum = 0;
    for (auto& s : SailsList) sum += s.GetThrustFairWind(windDirection, shipBody.get());
    return windPower * sum;
}

}  // namespace brisko::vantrell::ship
