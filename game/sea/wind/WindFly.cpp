#include "game/sea/wind/WindFly.h"

#include <cmath>

#include "game/sea/wind/WorldValues.h"

namespace brisko {

void WindFly::Start() {
    if (WorldValues::Instance) speed = WorldValues::Instance->WindSpeed();
}

void WindFly::Update() {
    const float dt = Time::deltaTime();
    const float s = dt * speed >= 0 ? 1.0f : -1.0f;
    // Along the wind's direction at speed (the wind vector already carries the wind speed:
    // times speed again it would square it, 25 units a second at speed 5), and sideways by
    // the frame time, not a whole unit a frame. A line drifts a few units a second and stays
    // in view for its life.
    const Vector3 wind = BallisticWind();
    const float length = wind.magnitude();
    const Vector3 along = length > 1e-5f ? wind * (1.0f / length) : Vector3{};
    const Vector3 right = Vector3::right() * (s * std::fabs(dt));
    transform().Translate(along * speed * dt + right, Space::Self);
    transform().Translate(right, Space::Self);
}

}  // namespace brisko
