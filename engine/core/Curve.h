// A curve of keys (time, value), linear between keys and flat beyond the first and last.
// Scenes give the keys as [[t, v], ...] in time order. Not AnimationCurve (smooth, in
// AnimationCurve.h): the two are different types and must keep different names.
#pragma once

#include <vector>

#include "engine/core/Math.h"

namespace brisko {

struct LinearCurve {
    std::vector<Vector2> keys;  // x: time, y: value

    static LinearCurve Linear(float t0, float v0, float t1, float v1) { return {{{t0, v0}, {t1, v1}}}; }

    /// The value at t; 0 for a curve without keys.
    float Evaluate(float t) const {
        if (keys.empty()) return 0.0f;
        if (t <= keys.front().x) return keys.front().y;
        if (t >= keys.back().x) return keys.back().y;
        for (size_t i = 1; i < keys.size(); ++i) {
            const Vector2 a = keys[i - 1], b = keys[i];
            if (t <= b.x) return b.x > a.x ? a.y + (b.y - a.y) * (t - a.x) / (b.x - a.x) : b.y;
        }
        return keys.back().y;
    }
};

}  // namespace brisko
