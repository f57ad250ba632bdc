/*
 * Turns a world position into a pixel of the height map and the pixel's brightness into a water
 * height. Each query calls Locate first, which sets x and z and refreshes _copy; HeightAt reads
 * _copy unchecked and so depends on that success.
 */
#include "game/sea/ocean/OceanPart.h"

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace brisko {

// The bounds are taken once, so moving the tile later does not move them.
void OceanPart::Awake() {
    _position = transform().position();
    _boderTop = _position + Vector3{_half, 0, _half};
    _boderBot = _position - Vector3{_half, 0, _half};
}

bool OceanPart::Locate(Vector3 o) {
    _objectInside = _boderBot.x < o.x && o.x < _boderTop.x && _boderBot.z < o.z && o.z < _boderTop.z;
    if (!_wavesHeight && _wavesHeightCamera) _wavesHeight = _wavesHeightCamera->targetTexture;
    if (!_objectInside || !_wavesHeight || _wavesHeight->width() <= 0 || _wavesHeight->height() <= 0) {
        x = z = 0;
        return false;
    }
    const int w = _wavesHeight->width(), h = _wavesHeight->height();
    // Strictly inside, so the quotients lie below 1; the clamp only guards rounding.
    x = std::clamp(static_cast<int>(w * (o.x - _boderBot.x) / (2 * _half)), 0, w - 1);
    // With _half 100 and 256 pixels, a point 50 units past the centre gives 256 × 150 / 200 =
    // pixel 192.
    z = std::clamp(static_cast<int>(h * (o.z - _boderBot.z) / (2 * _half)), 0, h - 1);
    _copy = _wavesHeight->ReadPixels();
    return true;
}

float OceanPart::HeightAt(int px, int pz) const {
    const Color c = _copy->GetPixel(px, pz).ToColor();
    // The weights add up to 1, so white stands one full _wavesAmplitude above the tile and black
    // level with it.
    return _position.y + _wavesAmplitude * (0.299f * c.r + 0.587f * c.g + 0.114f * c.b);
}

float OceanPart::GetHeight(Transform& objectTransform, bool& result) {
    result = Locate(objectTransform.position());
    return result ? HeightAt(x, z) : 0.0f;
}

bool OceanPart::ObjectIsUnderWater(Transform& objectTransform, bool& result) {
    const Vector3 o = objectTransform.position();
    result = Locate(o);
    return result && o.y < HeightAt(x, z);
}

std::vector<Vector3> OceanPart::GetVolumePoints(Transform& objectTransform, bool& result) {
    result = false;
    const Vector3 o = objectTransform.position();
    if (!Locate(o) || !(o.y < HeightAt(x, z))) return {};
    const int w = _copy->width(), h = _copy->height();
    // The four neighbours lie one pixel away diagonally, so the object's pixel may not be on the
    // border.
    if (x < 1 || z < 1 || x > w - 2 || z > h - 2) return {};
    const float dx = 2 * _half / w, dz = 2 * _half / h;
    // The corners go round the square in order, and bottom point k ends up at index k + 4 of the
    // result.
    const int offsets[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    std::vector<Vector3> surface, bottom;
    for (auto& d : offsets) {
        const Vector3 s{o.x + d[0] * dx, HeightAt(x + d[0], z + d[1]) + 0.01f, o.z + d[1] * dz};
        surface.push_back(s);
        Vector3 b{};
        for (const RaycastHit& hit : Physics::RaycastAll(world(), s, Vector3{0, -1, 0}, 20))
            if (hit.collider && hit.collider->gameObject().CompareTag("Terrain")) b = Vector3{s.x, hit.point.y + 0.5f, s.z};
        bottom.push_back(b);
    }
    // One corner without depth rejects the whole volume.
    for (int k = 0; k < 4; ++k)
        if (!(bottom[k].y < surface[k].y)) return {};
    surface.insert(surface.end(), bottom.begin(), bottom.end());
    result = true;
    return surface;
}

}  // namespace brisko
