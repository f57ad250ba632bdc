// World options with an in-memory preferences store the test can read and seed.
#pragma once

#include <memory>

#include "engine/core/Engine.h"

namespace brisko::test {

/// out points at the store the world will own.
inline WorldOptions MemoryOptions(MemoryPrefs*& out, uint64_t seed = WorldOptions{}.seed) {
    auto prefs = std::make_unique<MemoryPrefs>();
    out = prefs.get();
    WorldOptions o;
    o.prefs = std::move(prefs);
    o.seed = seed;
    return o;
}

}  // namespace brisko::test
