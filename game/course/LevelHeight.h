// The level's player height, read from the level config when the scene has one.
#pragma once

#include "game/course/CheckPoint.h"

namespace brisko::LevelHeight {

/// START_PLAYER_YPOS of the level config, or fallback when the scene has none.
inline float StartPlayerYPos(float fallback) {
    if (auto* config = LevelConfig::Instance.get()) return config->START_PLAYER_YPOS;
    return fallback;
}

}  // namespace brisko::LevelHeight
