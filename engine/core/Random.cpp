/*
 * Draws numbers from one seeded engine, so the same seed and the same order of calls repeat the
 * same results. The static calls share the current world's generator.
 */
#include "engine/core/Random.h"

#include "engine/core/World.h"

namespace brisko {

int RandomGenerator::Range(int min, int max) {
    if (min >= max) return min;
    // The distribution includes its upper bound, hence max - 1: Range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(_engine);
}

float RandomGenerator::Range(float min, float max) {
    if (min >= max) return min;
    std::uniform_real_distribution<double> d(0.0, 1.0);
    return static_cast<float>(min + (max - min) * d(_engine));
}

float RandomGenerator::value() { return Range(0.0f, 1.0f); }

Vector2 RandomGenerator::insideUnitCircle() {
    // Redraws points that fall in the square's corners, so the number of engine steps used varies.
    for (;;) {
        Vector2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

Vector3 RandomGenerator::insideUnitSphere() {
    for (;;) {
        Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (v.sqrMagnitude() <= 1.0f) return v;
    }
}

RandomGenerator& Random::generator() { return World::Require().random(); }
int Random::Range(int min, int max) { return generator().Range(min, max); }
float Random::Range(float min, float max) { return generator().Range(min, max); }
float Random::value() { return generator().value(); }
void Random::InitState(uint64_t seed) { generator().Seed(seed); }

}  // namespace brisko
