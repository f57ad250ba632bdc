// One Gerstner wave of the sea: direction on the water plane, steepness, wavelength, speed.
#pragma once

#include "engine/core/Fields.h"
#include "engine/core/Math.h"

namespace brisko {

struct GerstnerData {
    /// x goes with world x, y with world z; normalised when used.
    Vector2 direction{1, 0};
    /// Amplitude = steepness / k.
    float steepness = 0;
    /// World units; k = 2π / wavelength.
    float wavelength = 10;
    /// Phase speed in world units per second.
    float speed = 1;

    void Fields(FieldVisitor& v) {
        v("direction", direction);
        v("steepness", steepness);
        v("wavelength", wavelength);
        v("speed", speed);
    }
};

}  // namespace brisko
