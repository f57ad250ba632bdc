/*
 * Moves a platform between two end points in physics steps. Each step either counts down a rest or
 * advances the time, places the platform at that fraction of the way and checks for a turn. The
 * clock functions change this component's own fields through references, so the order of the calls
 * matters.
 */
#include "game/course/TransportPlatform.h"

#include "engine/physics/MotionInterpolation.h"
#include "game/core/NetRole.h"
#include "game/course/TravelClock.h"

namespace brisko {

void TransportPlatform::Fields(FieldVisitor& v) {
    v("_p0", _p0);
    v("_p1", _p1);
    v("_time", _time);
    v("_timeCur", _timeCur);
    v("_timePause", _timePause);
    v("_timePauseCur", _timePauseCur);
    v("_isPause", _isPause);
    v("_isForward", _isForward);
}

void TransportPlatform::Start() {
    if (NetRole::IsClientOnly()) {
        SetEnabled(false);
        return;
    }
    MotionInterpolation::For(world()).Track(transform());  // it moves in physics steps
    if (!_p0 || !_p1) Log::Warning("TransportPlatform on {0} needs both end points; it stays where it is", name());
}

void TransportPlatform::FixedUpdate() {
    const float dt = Time::deltaTime();
    if (TravelClock::Rest(_isPause, _timePauseCur, _timePause, dt)) return;
    TravelClock::Advance(_timeCur, _time, _isForward ? dt : -dt);
    if (_p0 && _p1)
        transform().SetPosition(Vector3::LerpUnclamped(_p0->position(), _p1->position(),
                                                       TravelClock::Fraction(_timeCur, _time, _isForward)));
    // Runs after the move, so the end itself is shown before the rest. With the default fields the
    // first step is already at 0 going backward: it turns forward and rests, the next step ends
    // the rest, and the third one moves.
    TravelClock::TurnAtEnds(_timeCur, _time, _isForward, _isPause);
}

// Both ends coincide until one is moved, so the platform stands still meanwhile. A second call
// makes two more objects and leaves the earlier pair in the scene.
void TransportPlatform::SpawnPoints() {
    const Vector3 at = transform().position();
    GameObject* a = world().CreateGameObject(gameObject().name + " (0)");
    GameObject* b = world().CreateGameObject(gameObject().name + " (1)");
    a->transform().SetPosition(at);
    b->transform().SetPosition(at);
    _p0 = &a->transform();
    _p1 = &b->transform();
}

}  // namespace brisko
