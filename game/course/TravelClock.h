// The clock shared by the travelling platform and the swinging object: a time along the
// way from 0 to the travel time, rests at the ends, and the turn of direction.
#pragma once

#include "engine/core/Math.h"

namespace brisko::TravelClock {

/// While resting, counts the rest and ends it once it exceeds the pause; true while the
/// step belongs to the rest (nothing else moves in it).
inline bool Rest(bool& isPause, float& pauseCur, float pause, float dt) {
    if (!isPause) return false;
    pauseCur += dt;
    if (pauseCur > pause) {
        pauseCur = 0.0f;
        isPause = false;
    }
    return true;
}

/// Moves the time along the way by delta, kept within 0..travel.
inline void Advance(float& timeCur, float travel, float delta) {
    timeCur = Mathf::Clamp(timeCur + delta, 0.0f, travel > 0.0f ? travel : 0.0f);
}

/// How far along the way (0..1). A travel time of zero or less jumps: the far end of the
/// direction travelled.
inline float Fraction(float timeCur, float travel, bool forward) {
    if (!(travel > 0.0f)) return forward ? 1.0f : 0.0f;
    return Mathf::Clamp01(timeCur / travel);
}

/// At the end being travelled to: rest, then go the other way.
inline void TurnAtEnds(float timeCur, float travel, bool& forward, bool& isPause) {
    const float end = travel > 0.0f ? travel : 0.0f;
    if (forward ? timeCur >= end : timeCur <= 0.0f) {
        isPause = true;
        forward = !forward;
    }
}

}  // namespace brisko::TravelClock
