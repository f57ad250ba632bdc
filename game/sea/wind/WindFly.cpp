/*
 * Moves its object each frame with the ballistic wind, at a speed read once from WorldValues in
 * Start if an instance exists.
 */
#include "game/sea/wind/WindFly.h"

#include "game/sea/wind/WorldValues.h"

namespace brisko {

void WindFly::Start() {
    if (WorldValues::Instance) speed = WorldValues::Instance->WindSpeed();
}

void WindFly::Update() {
    const float dt = Time::deltaTime();
    const float s = dt * speed >= 0 ? 1.0f : -1.0f;
    const Vector3 right = Vector3::right() * s;
    transform().Translate(BallisticWind() * speed * dt + right, Space::Self);
    transform().Translate(right, Space::Self);
}

}  // namespace brisko
