/*
 * Moves the object between two stored water samples, shifting them along whenever the timer passes
 * the interval.
 */
#include "game/sea/ocean/FloatingObject.h"

#include <algorithm>
#include <cmath>

#include "game/sea/ocean/Ocean.h"

namespace brisko {

bool FloatingObject::Sample(Vector3& out) const {
    const Ocean* ocean = Ocean::Instance.get();
    if (!ocean || !_anchor) return false;
    out = ocean->WaterPosition(_anchor->position(), 0);
    return true;
}

void FloatingObject::Start() {
    Vector3 p;
    if (!Sample(p)) return;
    // Equal ends keep the object still until the next sample arrives.
    _positionNext = _positionCurent = p;
    _sampled = true;
    transform().SetPosition(_positionNext);
}

void FloatingObject::FixedUpdate() {
    _timeCurent += Time::fixedDeltaTime();
    if (_timeCurent > _timeBetweenNewCall) {
        Vector3 p;
        // A failed sample leaves the timer running, so the next fixed step tries again.
        if (!Sample(p)) return;
        if (!_sampled) _positionNext = p;
        _sampled = true;
        _timeCurent = 0;
        // The old target becomes the new start, so the path continues without a jump: at 0.25 s of
        // 0.5 s the object is halfway.
        _positionCurent = _positionNext;
        _positionNext = p;
    }
    if (!_sampled) return;
    // An interval of 0 or less samples every step and sits on the newest sample.
    const float s = _timeBetweenNewCall > 0 ? std::clamp(_timeCurent / _timeBetweenNewCall, 0.0f, 1.0f) : 1.0f;
    transform().SetPosition(_positionCurent + (_positionNext - _positionCurent) * s);
}

}  // namespace brisko
