/*
 * Turns helm input into keel and mast angles, and wind into motion. Each fixed step computes a
 * thrust from the wind, sail and hull directions and feeds it to motion; each frame _steer turns
 * and leans the ship from that same motion. The sail direction is re-read from the mast in both
 * updates, and the last known one is used when there is no mast.
 */
#include "game/sea/ship/ShipMove.h"

#include "game/sea/ship/Keel.h"

namespace brisko::vantrell::ship {

float ShipMove::NormilizeAndClapmAngle(float angle, Vector2 range) {
    const float a = LimitAngle(angle, range);
    Log::Info("clapm angle = {0}", a);
    return a;
}

void ShipMove::SetKeelRotation(float angle) {
    if (Keel) SetKeelAngle(Keel->transform(), angle, motion.MaxKeelRotation);
}

void ShipMove::SetKeelRotationSingle(float value) {
    if (Keel) StepKeelAngle(Keel->transform(), value, motion.MaxKeelRotation);
}

void ShipMove::SetSailsRotation(float angle) {
    if (!Sails) return;
    const float a = NormilizeAndClapmAngle(angle, MaxMastRotation);
    Log::Info("{0}", a);
    Transform& mast = Sails->transform();
    const Vector3 e = mast.localEulerAngles();
    mast.SetLocalEulerAngles({e.x, a, e.z});
}

void ShipMove::SetSailsRotationSingle(float value) {
    if (!Sails) return;
    // The step is clamped to ±1 per call and added to the current angle, so 5 on a mast at 10 asks
    // for 11; SetSailsRotation then applies the mast limits.
    SetSailsRotation(Mathf::Clamp(value, -1.0f, 1.0f) + Sails->transform().localEulerAngles().y);
}

float ShipMove::Acceleration() const {
    const Vector3 sail = Sails ? Sails->transform().forward() : sailDirection;
    const float cross = Vector3::Dot(wind, sail);
    // The wind's part along the sail times the sail's part along the hull: a unit wind straight
    // along a sail set 60 degrees off the bow gives 1 * 0.5 = 0.5. A wind longer than 1 can exceed
    // the range, hence the clamp.
    return Mathf::Clamp(cross * Vector3::Dot(sail, transform().forward()), -1.0f, 1.0f);
}

void ShipMove::FixedUpdate() {
    if (Sails) sailDirection = Sails->transform().forward();
    CrossWindSail = Vector3::Dot(wind, sailDirection);
    const float thrust = Mathf::Clamp(CrossWindSail * Vector3::Dot(sailDirection, transform().forward()), -1.0f, 1.0f);
    motion.SpeedStep(transform(), thrust, Time::fixedDeltaTime());
}

void ShipMove::Update() {
    if (Sails) sailDirection = Sails->transform().forward();
    Transform* keel = Keel ? &Keel->transform() : nullptr;
    Transform* lean = _shipCarkas ? _shipCarkas.get() : nullptr;
    _steer.Steer(motion, transform(), keel, lean, Time::deltaTime());
    // Zero when the keel lines up with the hull, growing as it turns away: at 60 degrees off, the
    // first factor is 1 - 0.5 = 0.5. The second tells the sides apart.
    if (keel) rotationKeel = (1 - Vector3::Dot(keel->forward(), transform().forward())) *
                             Sign3(Vector3::Dot(keel->forward(), transform().right()));
    if (Wind) Wind->transform().LookAt(Wind->transform().position() + wind * 10);
}

}  // namespace brisko::vantrell::ship
