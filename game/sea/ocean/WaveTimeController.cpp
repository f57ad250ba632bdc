#include "game/sea/ocean/WaveTimeController.h"

namespace brisko {

void WaveTimeController::Fields(FieldVisitor& v) {
    v("_waveMtls", _waveMtls);
    v("_missFrame", _missFrame);
}

void WaveTimeController::SetNewTime(float newval) {
    Log::Info("Update wave time to {0}", newval);
    _time = newval;
}

void WaveTimeController::FixedUpdate() {
    _time += Time::fixedDeltaTime();
    _missFrameCur += 1;
    if (_missFrameCur > _missFrame) {
        _missFrameCur = 0;
        PublishTime();
    }
}

void WaveTimeController::Start() {
    // The clock starts with the level; the wave shader counts from here until the first write.
    const float at = static_cast<float>(world().time().fixedTime);
    for (auto& m : _waveMtls)
        if (Material* mat = m.Get(world())) mat->SetFloat("_WavesTimeAt", at);
}

void WaveTimeController::PublishTime() {
    // "_WavesTimeAt" is the world clock of this write: the wave shader runs the waves on
    // from here until the next write.
    const float at = static_cast<float>(world().time().fixedTime);
    for (auto& m : _waveMtls)
        if (Material* mat = m.Get(world())) {
            mat->SetFloat("_WavesTime", _time);
            mat->SetFloat("_WavesTimeAt", at);
        }
}

}  // namespace brisko
