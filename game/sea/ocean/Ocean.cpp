/*
 * Computes the water surface by averaging three Gerstner waves, and hands the same wave settings
 * to the water materials so the drawn sea matches the computed one. Awake publishes the instance
 * and writes the materials before switching the object off; WaterPosition can still be called
 * through Instance after that. ff builds the trigger grid, whose cells report back through
 * ActivateNewOceanCell. Update feeds the camera's depth to the ocean material.
 */
#include "game/sea/ocean/Ocean.h"

#include <cmath>

#include "engine/core/Singleton.h"
#include "engine/physics/Colliders.h"
#include "game/sea/ocean/OceanCell.h"
#include "game/sea/ocean/UnderWaterVolume.h"
#include "game/sea/ocean/WaveTimeController.h"

namespace brisko {

namespace {
constexpr float kTwoPi = 6.2831855f;

/// k of a wave; 0 for a wavelength that makes no wave (zero, negative or not a number).
float WaveNumber(const GerstnerData& d) { return d.wavelength > 0 ? kTwoPi / d.wavelength : 0.0f; }
}  // namespace

void Ocean::Fields(FieldVisitor& v) {
    v("_waveTimeController", _waveTimeController);
    v("_waveA", _waveA);
    v("_waveB", _waveB);
    v("_waveC", _waveC);
    v("_wavesOffcetY", _wavesOffcetY);
    v("_playerPosition", _playerPosition);
    v("_cameraPosition", _cameraPosition);
    v("_oceanCells", _oceanCells);
    v("_oceanCellsParent", _oceanCellsParent);
    v("_oceanMTL", _oceanMTL);
}

void Ocean::Awake() {
    // A second ocean removes itself as a component; either way the object waits switched off.
    const bool kept = PublishOrRemoveSelf(Instance, this, false);
    if (kept) {
        if (Material* m = _oceanMTL.Get(world())) WriteWaves(*m);
        if (_waveTimeController)
            for (auto& wm : _waveTimeController->waveMtls())
                if (Material* m = wm.Get(world())) WriteWaves(*m);
    }
    gameObject().SetActive(false);
}

// Direction goes out as it was set, not normalised, packed with steepness and wavelength; the
// three speeds share one vector.
void Ocean::WriteWaves(Material& material) const {
    auto wave = [](const GerstnerData& d) { return Vector4{d.direction.x, d.direction.y, d.steepness, d.wavelength}; };
    material.SetVector("_WaveA", wave(_waveA));
    material.SetVector("_WaveB", wave(_waveB));
    material.SetVector("_WaveC", wave(_waveC));
    material.SetVector("_WaveSpeed", Vector4{_waveA.speed, _waveB.speed, _waveC.speed, 0});
    material.SetFloat("_WavesOffcetY", _wavesOffcetY);
}

void Ocean::OnDestroy() { ClearIfSelf(Instance, this); }

float Ocean::WaveTime() const { return _waveTimeController ? _waveTimeController->GetTime() : 0.0f; }

// The phase f grows along the direction and falls with time, so the wave travels forward. With
// wavelength 10, k is about 0.628, and steepness 0.5 gives an amplitude of about 0.8; a quarter
// wavelength along, at time 0, the point is at the crest with no sideways shift.
Vector3 Ocean::GerstnerWavePointPosition(Vector3 position, float time, const GerstnerData& data, float steepness) {
    const float k = WaveNumber(data);
    if (k == 0) return Vector3{};  // no wavelength, no wave
    Vector2 d{};
    const float len = std::sqrt(data.direction.x * data.direction.x + data.direction.y * data.direction.y);
    // A zero direction leaves d at zero: the whole plane then rises and falls together with no
    // sideways motion.
    if (len > 0.00001f) d = Vector2{data.direction.x / len, data.direction.y / len};
    const float f = k * (d.x * position.x + d.y * position.z - data.speed * time);
    const float a = steepness / k;
    const double c = std::cos(static_cast<double>(f));
    const double s = std::sin(static_cast<double>(f));
    return Vector3{static_cast<float>(d.x * a * c), static_cast<float>(a * s), static_cast<float>(d.y * a * c)};
}

Vector3 Ocean::WaterPosition(Vector3 position, float delta) const {
    float sA = _waveA.steepness, sB = _waveB.steepness, sC = _waveC.steepness;
    if (delta != 0) {
        const float kA = WaveNumber(_waveA), kB = WaveNumber(_waveB), kC = WaveNumber(_waveC);
        // The mean amplitude of the three waves, counting a wave without a valid wavelength as 0.
        const float m = ((kA > 0 ? sA / kA : 0) + (kB > 0 ? sB / kB : 0) + (kC > 0 ? sC / kC : 0)) / 3;
        // A delta beyond the mean amplitude returns the input unchanged, its own height included.
        if (m < delta) return position;
        // A flat sea (m = 0) with a negative delta has nothing to scale.
        if (m > 0) {
            // Amplitudes 1, 2 and 3 have mean 2, so a delta of 0.5 scales each steepness by 0.75;
            // a delta equal to the mean flattens the sea.
            const float scale = (m - delta) / m;
            sA *= scale;
            sB *= scale;
            sC *= scale;
        }
    }
    const float t = WaveTime();
    const Vector3 oA = GerstnerWavePointPosition(position, t, _waveA, sA);
    const Vector3 oB = GerstnerWavePointPosition(position, t, _waveB, sB);
    const Vector3 oC = GerstnerWavePointPosition(position, t, _waveC, sC);
    // The waves also shift x and z, so the result is generally not straight above the input point.
    return Vector3{position.x + (oA.x + oB.x + oC.x) / 3, _wavesOffcetY + (oA.y + oB.y + oC.y) / 3 - delta,
                   position.z + (oA.z + oB.z + oC.z) / 3};
}

void Ocean::ActivateNewOceanCell(GameObject* activeOceanCell) {
    // Hiding comes before showing, so passing the tile already shown leaves it visible, and
    // passing null leaves none.
    if (_activeOceanCell) _activeOceanCell->SetActive(false);
    _activeOceanCell = Ref<GameObject>(activeOceanCell);
    if (_activeOceanCell) _activeOceanCell->SetActive(true);
}

void Ocean::ff() {
    if (static_cast<int>(_oceanCells.size()) < kCellCount)
        Log::Error("Ocean: the tile grid needs {0} tiles, the list has {1}; the missing ones get no trigger",
                   kCellCount, _oceanCells.size());
    int index = 0;
    for (int i = 0; i < kGridSize; ++i) {
        for (int j = 0; j < kGridSize; ++j, ++index) {
            // A skipped entry still advances index, so the remaining tiles keep their grid places.
            if (index >= static_cast<int>(_oceanCells.size()) || !_oceanCells[index]) continue;
            GameObject* tile = _oceanCells[index].get();
            GameObject* holder = world().CreateGameObject(tile->name);
            // Tiles run row by row: i = 1, j = 2 is index 18 and lands at x = 704, z = -832. The
            // 128 spacing equals the box width, so neighbouring triggers meet edge to edge.
            holder->transform().SetPosition(Vector3{960.0f - 128.0f * j, 50.0f, 128.0f * i - 960.0f});
            holder->transform().SetLocalScale(Vector3::one());
            auto* box = holder->AddComponent<BoxCollider>();
            box->SetSize(Vector3{128, 200, 128});
            box->SetIsTrigger(true);
            // The trigger sits on a separate holder because the tile itself gets switched off, and
            // the holder must stay active to notice the player.
            holder->AddComponent<OceanCell>()->Init(tile);
            tile->transform().SetParent(&holder->transform());
        }
    }
}

void Ocean::Update() {
    UnderWaterVolume* volume = UnderWaterVolume::Instance.get();
    Material* mat = _oceanMTL.Get(world());
    if (!volume || !_cameraPosition || !mat) return;
    const float h = volume->Cross().y;
    const float c = _cameraPosition->position().y;
    const float gap = std::fabs(h - c);
    // The value grows with the distance on either side of the surface: a gap of 2 gives 0.5, and 4
    // or more gives 1.
    mat->SetFloat("_WaterProjectionPower", gap > 4 ? 1.0f : gap * 0.25f);
    // Depth counts only below the surface: 5 units under gives 0.25, 20 or more gives 1, above
    // gives 0.
    mat->SetFloat("_Deep", std::min(std::max(h - c, 0.0f), 20.0f) / 20.0f);
}

}  // namespace brisko
