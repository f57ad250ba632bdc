/*
 * Pushes a body up in proportion to its depth below height 0, capped at full submersion.
 */
#include "game/sea/ocean/Floater.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace brisko {

float Floater::LiftAt(float y) const {
    if (y >= 0) return 0;
    float q = -y / depthBeforeSubmerged;
    if (!(q >= 0)) q = 0;  // negative depth setting, or 0/0
    // With the defaults, y = -0.5 gives 0.5 × 3 = 1.5, an upward push of 1.5 times gravity.
    return std::min(q, 1.0f) * displacementAmount;
}

void Floater::FixedUpdate() {
    const float y = transform().position().y;
    if (y >= 0 || !rigiBody) return;
    const float g = Physics::gravity(world()).y;
    rigiBody->AddForce(Vector3{0, std::fabs(g) * LiftAt(y), 0}, ForceMode::Acceleration);
}

}  // namespace brisko
