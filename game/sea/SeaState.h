// The sea level's state for --dump-state: ship, wind, stations, shots and the player.
#pragma once

#include <nlohmann/json.hpp>

namespace brisko {

class World;

/// Null when the world has no sea level (no ship, no world values).
nlohmann::json SeaState(World& world);

}  // namespace brisko
