// Seedable random numbers, one generator per world.
#pragma once

#include <cstdint>
#include <random>

#include "engine/core/Math.h"

namespace brisko {

class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed = 0x5eed) : _engine(seed) {}
    void Seed(uint64_t seed) { _engine.seed(seed); }
    /// [min, max) for integers; max itself when min >= max.
    int Range(int min, int max);
    /// [min, max] for floats.
    float Range(float min, float max);
    float value();
    Vector2 insideUnitCircle();
    Vector3 insideUnitSphere();

private:
    std::mt19937_64 _engine;
};

/// The current world's generator.
class Random {
public:
    static int Range(int min, int max);
    static float Range(float min, float max);
    static float value();
    static void InitState(uint64_t seed);
    static RandomGenerator& generator();
};

}  // namespace brisko
