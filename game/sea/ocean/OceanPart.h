// A height-map ocean tile: a render texture whose colour encodes the wave height over a
// square of 2 × _half around the tile's position. Answers height, under-water and volume
// point queries for objects over the tile.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

namespace brisko {

class OceanPart : public Component {
public:
    /// The water height under the object; result false (and 0) outside the tile.
    float GetHeight(Transform& objectTransform, bool& result);
    /// Whether the object is below the water; result false outside the tile.
    bool ObjectIsUnderWater(Transform& objectTransform, bool& result);
    /// Four surface points around the object's pixel, then the four "Terrain" points below
    /// them; empty with result false when the object is dry, at the tile's edge, or a bottom
    /// point is not below its surface point.
    std::vector<Vector3> GetVolumePoints(Transform& objectTransform, bool& result);

    void SetWavesHeight(std::shared_ptr<RenderTexture> texture) { _wavesHeight = std::move(texture); }
    bool objectInside() const { return _objectInside; }
    int x = 0;
    int z = 0;

    void Fields(FieldVisitor& v) override {
        v("_wavesHeightCamera", _wavesHeightCamera);
        v("_wavesAmplitude", _wavesAmplitude);
        v("_half", _half);
    }

protected:
    void Awake() override;

private:
    /// Fills x and z and the copy of the texture; false outside the tile or without one.
    bool Locate(Vector3 object);
    float HeightAt(int px, int pz) const;

    std::shared_ptr<RenderTexture> _wavesHeight;
    /// The camera that draws the height map; its target texture serves when none was set.
    Ref<Camera> _wavesHeightCamera;
    std::shared_ptr<Texture2D> _copy;
    float _wavesAmplitude = 1;
    float _half = 100;
    Vector3 _position{}, _boderTop{}, _boderBot{};
    bool _objectInside = false;
};

}  // namespace brisko
