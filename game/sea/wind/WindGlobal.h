// The global wind the sailing ship takes its thrust from: a 2D vector (x along world x,
// y along world z) drawn inside the unit circle whenever a level with a WindGlobal starts,
// or set from outside. Static: it outlives scenes.
#pragma once

#include <functional>

#include "engine/core/Engine.h"

namespace brisko::vantrell::ship {

class WindGlobal : public Component {
public:
    static inline Vector2 Wind{};
    static Vector3 WindV3() { return Vector3{Wind.x, 0, Wind.y}; }

    std::function<Vector2()> CalcFunction;

    void UpdateWind();
    void SetWindFunction(std::function<Vector2()> func) { CalcFunction = std::move(func); }
    void SetWindFromEditorVector() { Wind = _wind; }
    void SetWindFromValues(float xw, float yw);

    Vector2 _wind{};
    void Fields(FieldVisitor& v) override { v("_wind", _wind); }

protected:
    void Awake() override;
};

}  // namespace brisko::vantrell::ship
