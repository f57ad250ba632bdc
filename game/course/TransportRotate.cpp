/*
 * Turns an object between two sets of Euler angles in physics steps, using the same clock as the
 * travelling platform. After the shared rest check, one branch swings back and forth and the other
 * only runs forward, ignoring _isForward.
 */
#include "game/course/TransportRotate.h"

#include "engine/physics/MotionInterpolation.h"
#include "game/core/NetRole.h"
#include "game/course/TravelClock.h"

namespace brisko {

void TransportRotate::Fields(FieldVisitor& v) {
    v("_angle0", _angle0);
    v("_angle1", _angle1);
    v("_time", _time);
    v("_timeCur", _timeCur);
    v("_timePause", _timePause);
    v("_timePauseCur", _timePauseCur);
    v("_isPause", _isPause);
    v("_isForward", _isForward);
    v("_needReturn", _needReturn);
}

void TransportRotate::Start() {
    if (NetRole::IsClientOnly()) {
        SetEnabled(false);
        return;
    }
    MotionInterpolation::For(world()).Track(transform());  // it turns in physics steps
}

void TransportRotate::SetBlend(float fraction) {
    // Plain numbers, so 0 to 360 on an axis is a whole turn.
    transform().SetEulerAngles(Vector3::LerpUnclamped(_angle0, _angle1, fraction));
}

void TransportRotate::FixedUpdate() {
    const float dt = Time::deltaTime();
    if (TravelClock::Rest(_isPause, _timePauseCur, _timePause, dt)) return;
    if (_needReturn) {
        TravelClock::Advance(_timeCur, _time, _isForward ? dt : -dt);
        SetBlend(TravelClock::Fraction(_timeCur, _time, _isForward));
        TravelClock::TurnAtEnds(_timeCur, _time, _isForward, _isPause);
        return;
    }
    TravelClock::Advance(_timeCur, _time, dt);
    SetBlend(TravelClock::Fraction(_timeCur, _time, true));
    // The limit matches the clamp in Advance, so the time reaches it exactly. Resetting the time
    // here does not turn the object yet: it stays at _angle1 while Rest returns early. With _time
    // 5 and steps of 0.02, the first step after the rest jumps to fraction 0.004.
    if (_timeCur >= (_time > 0.0f ? _time : 0.0f)) {
        _isPause = true;
        _timeCur = 0.0f;
    }
}

}  // namespace brisko
