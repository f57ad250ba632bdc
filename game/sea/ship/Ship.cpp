/*
 * Splits the ship's motion over two clocks: FixedUpdate turns sail thrust into speed and position,
 * Update turns the hull by its keel. Body() is passed as both heading and lean transform, so
 * _steer keeps the two rotations apart.
 */
#include "game/sea/ship/Ship.h"

#include "game/sea/ship/Keel.h"
#include "game/sea/ship/Sails.h"
#include "game/sea/wind/WindGlobal.h"

namespace brisko::vantrell::ship {

void Ship::SetKeelRotation(float angle) {
    if (Keel) SetKeelAngle(*Keel, angle, motion.MaxKeelRotation);
}

void Ship::SetKeelRotationSingle(float value) {
    if (Keel) StepKeelAngle(*Keel, value, motion.MaxKeelRotation);
}

void Ship::FixedUpdate() {
    const float thrust = sailsController ? sailsController->GetSailsPower(WindGlobal::WindV3(), 1) : 0.0f;
    motion.SpeedStep(Body(), thrust, Time::fixedDeltaTime());
}

void Ship::Update() {
    Transform& body = Body();
    _steer.Steer(motion, body, Keel.get(), &body, Time::deltaTime());
    if (Keel) {
        const Vector3 kf = Keel->forward();
        // Uses the heading after this frame's steering, without the lean. A keel pointing 60
        // degrees to the right gives (1 - 0.5) × 1 = 0.5.
        keelRotation = (1 - Vector3::Dot(kf, _steer.heading() * Vector3::forward())) *
                       Sign3(Vector3::Dot(kf, _steer.heading() * Vector3::right()));
    }
}

}  // namespace brisko::vantrell::ship
