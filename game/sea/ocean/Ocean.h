// The sea: three Gerstner waves evaluated on the processor for whatever rides on the water,
// the one visible tile out of the 256-tile grid, and the ocean material's depth parameters.
// A singleton that keeps the first instance; its object switches itself off when created,
// so its per-frame update runs only once something has switched it on again.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "game/sea/ocean/GerstnerData.h"
#include "game/sea/ocean/SeaMaterial.h"

namespace brisko {

class WaveTimeController;

class Ocean : public Component {
public:
    static inline Ref<Ocean> Instance;
    static constexpr int kGridSize = 16;
    static constexpr int kCellCount = kGridSize * kGridSize;

    /// The displaced water point above (or below) a world position; the height returned is
    /// absolute, the input height takes no part. A positive delta lowers the surface and
    /// flattens the waves by it.
    Vector3 WaterPosition(Vector3 position, float delta) const;
    /// The offset one wave gives a point of the calm plane at a time.
    static Vector3 GerstnerWavePointPosition(Vector3 position, float time, const GerstnerData& data,
                                             float steepness);
    /// Shows this tile and hides the one shown before.
    void ActivateNewOceanCell(GameObject* activeOceanCell);
    /// Builds the 16 × 16 tile triggers over the first 256 tiles.
    void ff();

    Transform* PlayerPosition() const { return _playerPosition.get(); }
    Transform* CameraPosition() const { return _cameraPosition.get(); }
    GameObject* activeOceanCell() const { return _activeOceanCell.get(); }
    float wavesOffcetY() const { return _wavesOffcetY; }
    /// The wave clock's time, 0 without a clock.
    float WaveTime() const;

    void SetWaves(const GerstnerData& a, const GerstnerData& b, const GerstnerData& c) {
        _waveA = a;
        _waveB = b;
        _waveC = c;
    }
    void SetOceanMaterial(std::shared_ptr<Material> m) { _oceanMTL = SeaMaterial(std::move(m)); }
    /// Writes the three waves and the calm height into a water material for the wave
    /// shader ("_WaveA".."_WaveC", "_WaveSpeed", "_WavesOffcetY"), so it draws this very sea.
    void WriteWaves(Material& material) const;
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    Ref<WaveTimeController> _waveTimeController;
    GerstnerData _waveA, _waveB, _waveC;
    float _wavesOffcetY = 8;
    Ref<Transform> _playerPosition;
    Ref<Transform> _cameraPosition;
    std::vector<Ref<GameObject>> _oceanCells;
    Ref<Transform> _oceanCellsParent;
    Ref<GameObject> _activeOceanCell;
    SeaMaterial _oceanMTL;
};

}  // namespace brisko
