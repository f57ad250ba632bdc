#include "game/sea/wind/WindGlobal.h"

namespace brisko::vantrell::ship {

void WindGlobal::Awake() {
    World* w = &world();
    // A point uniformly inside the unit circle, from the world's seeded generator.
    CalcFunction = [w] { return w->random().insideUnitCircle(); };
    UpdateWind();
}

void WindGlobal::UpdateWind() {
    if (CalcFunction) Wind = CalcFunction();
}

void WindGlobal::SetWindFromValues(float xw, float yw) {
    Log::Info("Update wind to {0}, {1}", xw, yw);
    Wind = Vector2{xw, yw};
    _wind = Wind;
}

}  // namespace brisko::vantrell::ship
