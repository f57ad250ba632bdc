/*
 * Recomputes the wind every frame, so it follows a turning windmill; without one it is zero.
 */
#include "game/sea/wind/WorldValues.h"

namespace brisko {

void WorldValues::Update() {
    _wind = _windMill ? _windMill->transform().forward() * _windSpeed : Vector3{};
}

}  // namespace brisko
