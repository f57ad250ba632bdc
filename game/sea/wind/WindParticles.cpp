/*
 * Alternates between waiting out a random pause and emitting one line, with a count of live lines
 * holding back further emission.
 */
#include "game/sea/wind/WindParticles.h"

#include "game/sea/wind/WindFly.h"
#include "game/sea/wind/WorldValues.h"

namespace brisko {

void WindParticles::Update() {
    if (canEmit) {
        EmitWindLine(5);
        _currenttime = 0;
        canEmit = false;
    } else {
        _currenttime += Time::deltaTime();
    }
    if (_currenttime > emitpause && MaxOnTimeParticles >= totalemitted) canEmit = true;
}

void WindParticles::EmitWindLine(float lifetime) {
    auto& rnd = world().random();
    // Drawn before the template check, so a failed emission also gets a new pause.
    emitpause = rnd.Range(RangeGenerateTime.x, RangeGenerateTime.y);
    const float r = rnd.Range(0.0f, MaxStartRange);
    const int side = rnd.Range(0, 2);  // 0 or 1
    const float d = rnd.Range(StartOffsetRange.x, StartOffsetRange.y);
    if (!particleTemplate) return;
    GameObject* line = world().Instantiate(particleTemplate, &transform());
    if (!line) return;
    Vector3 w = BallisticWind();
    w = w.magnitude() > 0.00001f ? w.normalized() : Vector3{};
    // 180 is straight upwind and side picks the sign: r = 30 gives 210 for side 0 and 150 for side
    // 1.
    const float angle = 180.0f - r * static_cast<float>(2 * side - 1);
    line->transform().SetLocalPosition(Quaternion::AngleAxis(angle, Vector3::up()) * w * d);
    if (auto* fly = line->GetComponent<WindFly>()) fly->OnDestroyObject.AddListener(this, [this] { ObjectRemoved(); });
    // The line's destruction raises OnDestroyObject, which lowers the count again.
    world().Destroy(line, lifetime);
    ++totalemitted;
}

}  // namespace brisko
