// The value of a control or an action: a scalar (buttons, axes) or a 2D vector (sticks,
// pointer delta, scroll, composites).
#pragma once

#include <cmath>

#include "engine/core/Math.h"

namespace brisko {

struct InputValue {
    Vector2 v;  // a scalar lives in v.x
    bool isVector = false;

    static InputValue Scalar(float x) { return {{x, 0.0f}, false}; }
    static InputValue Vector(Vector2 value) { return {value, true}; }
    static InputValue RestOf(bool vector) { return {{0.0f, 0.0f}, vector}; }

    /// How far the control is pushed: the length of a vector, the size of a scalar.
    float Actuation() const { return isVector ? v.magnitude() : std::fabs(v.x); }
    bool IsRest() const { return v.x == 0.0f && v.y == 0.0f; }
    /// A scalar read of a vector gives its length.
    float AsFloat() const { return isVector ? v.magnitude() : v.x; }
    /// A vector read of a scalar gives (value, 0).
    Vector2 AsVector2() const { return isVector ? v : Vector2{v.x, 0.0f}; }

    bool operator==(const InputValue& o) const { return v == o.v && isVector == o.isVector; }
};

}  // namespace brisko
