// Shots and hits of the level, for the state dump and the hit markers.
#pragma once

#include "engine/core/Math.h"

namespace brisko {

struct ShotStats {
    int shotsFired = 0;
    int hits = 0;
    int targetsBroken = 0;
    bool hasLastHit = false;
    Vector3 lastHit{};

    static ShotStats& Get() {
        static ShotStats s;
        return s;
    }
    static void Reset() { Get() = ShotStats{}; }
};

}  // namespace brisko
