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
        for (auto& m : _waveMtls)
            if (Material* mat = m.Get(world())) mat->SetFloat("_WavesTime", _time);
    }
}

}  // namespace brisko
