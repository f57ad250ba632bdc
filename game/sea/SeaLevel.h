// The sea level's set-up: switches on the ocean (its depth parameters) and the underwater
// volume, which wait switched off when created, builds the ocean's tile triggers and
// starts the level's shot count.
#pragma once

#include "engine/core/Engine.h"
#include "game/sea/guns/ShotStats.h"
#include "game/sea/ocean/Ocean.h"
#include "game/sea/ocean/UnderWaterVolume.h"

namespace brisko {

class SeaLevel : public Component {
public:
    bool _buildTiles = true;
    void Fields(FieldVisitor& v) override { v("_buildTiles", _buildTiles); }
    SeaLevel() { SkipFrameHooks(); }

protected:
    void Start() override {
        ShotStats::Reset();  // the level's shots count from its start
        if (Ocean* ocean = Ocean::Instance.get()) {
            if (_buildTiles) ocean->ff();
            ocean->gameObject().SetActive(true);
        }
        if (UnderWaterVolume* volume = UnderWaterVolume::Instance.get()) volume->gameObject().SetActive(true);
    }
};

}  // namespace brisko
