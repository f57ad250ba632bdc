// Scene data of a wave-driven ocean piece: its clock, its three waves and two marker
// transforms. It does nothing by itself.
#pragma once

#include "engine/core/Engine.h"
#include "game/sea/ocean/GerstnerData.h"

namespace brisko {

class WaveTimeController;

class GerstnerOceanPart : public Component {
public:
    Ref<Transform> t1;
    Ref<Transform> t2;

    void Fields(FieldVisitor& v) override {
        v("_waveTimeController", _waveTimeController);
        v("_waveA", _waveA);
        v("_waveB", _waveB);
        v("_waveC", _waveC);
        v("t1", t1);
        v("t2", t2);
    }

private:
    Ref<WaveTimeController> _waveTimeController;
    GerstnerData _waveA, _waveB, _waveC;
};

}  // namespace brisko
