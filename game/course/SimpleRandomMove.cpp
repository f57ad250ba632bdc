#include "game/course/SimpleRandomMove.h"

#include "game/course/LevelHeight.h"

namespace brisko {

void SimpleRandomMove::Fields(FieldVisitor& v) {
    v("nextposition", nextposition);
    v("const_height", const_height);
    v("_speed", _speed);
}

void SimpleRandomMove::Start() {
    // Without a level config in the scene the wanderer keeps the height it was placed at.
    const_height = LevelHeight::StartPlayerYPos(transform().position().y);
    StartRoutine(Wander());
}

Routine SimpleRandomMove::Wander() {
    for (;;) {
        const Vector3 r = world().random().insideUnitSphere();
        nextposition = Vector3{kRange * r.x, const_height, kRange * r.z};
        co_await Wait::Seconds(kRetargetSeconds);
    }
}

void SimpleRandomMove::Update() {
    const float t = Mathf::Clamp01(_speed * Time::deltaTime());
    transform().SetPosition(Vector3::LerpUnclamped(transform().position(), nextposition, t));
}

}  // namespace brisko
