/*
 * Turns a keel about its local y axis; the step function passes its result to the setter, so both
 * obey the same limits.
 */
#include "game/sea/ship/Keel.h"

#include "game/sea/ship/ShipMath.h"

namespace brisko::vantrell::ship {

void SetKeelAngle(Transform& keel, float angle, Vector2 range) {
    const Vector3 e = keel.localEulerAngles();
    keel.SetLocalEulerAngles({e.x, LimitAngle(angle, range), e.z});
}

void StepKeelAngle(Transform& keel, float value, Vector2 range) {
    const float step = Mathf::Clamp(-value, -1.0f, 1.0f);
    // An angle read back as 350 plus a step of 1 gives 351, which LimitAngle turns into -9.
    const float angle = keel.localEulerAngles().y + step;
    Log::Info("value = {0}   range = {1}", -value, angle);
    SetKeelAngle(keel, angle, range);
}

}  // namespace brisko::vantrell::ship
