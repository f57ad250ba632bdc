/*
 * Runs in two rhythms. Every few physics steps FixedUpdate calls UpdateVolume, which fills
 * _waterSurface from the ocean, picks the quad around the player, works out _cross from its
 * corners and rebuilds the mesh. LateUpdate then reads the stored _cross every frame to switch the
 * renderer and set the material's depth. Start must have sized the point array first; before that,
 * or without an ocean or a player, an update changes nothing. Layout indices are range-checked
 * before they are used.
 */
#include "game/sea/ocean/UnderWaterVolume.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Singleton.h"
#include "game/sea/ocean/Ocean.h"

namespace brisko {

void UnderWaterVolume::Fields(FieldVisitor& v) {
    v("_playerTransform", _playerTransform);
    v("_cameraTransform", _cameraTransform);
    v("_renderer", _renderer);
    v("_meshFilter", _meshFilter);
    v("_underWaterMTL", _underWaterMTL);
    v("_poligons", _poligons);
    v("_pointsToVerticies", _pointsToVerticies);
    v("_triangles", _triangles);
    v("_missFrame", _missFrame);
    v("_drawMarkers", _drawMarkers);
}

void UnderWaterVolume::Awake() {
    PublishOrRemoveSelf(Instance, this, false);
    gameObject().SetActive(false);
}

void UnderWaterVolume::OnDestroy() { ClearIfSelf(Instance, this); }

void UnderWaterVolume::Start() {
    _waterSurface.insert(_waterSurface.end(), kPoints, Vector3{});
    if (_poligons.empty()) _poligons = DefaultPoligons();
    if (_pointsToVerticies.empty()) {
        _pointsToVerticies = DefaultPointsToVerticies();
        // The standard triangles name sampled point numbers, so they hold only with the one-to-one
        // vertex map. A vertex map from the scene has to bring its own triangles.
        if (_triangles.empty()) _triangles = DefaultTriangles();
    }
}

// fmod keeps the sign of p, so 5.7 gives 4 and -3.5 gives -2. The result is less than 2 away from
// p, and it stays put while p moves within one cell.
float UnderWaterVolume::GridCentre(float p) { return p - std::fmod(p, 2.0f); }

// With _missFrame at 10, ten steps only count and the eleventh updates.
void UnderWaterVolume::FixedUpdate() {
    _missFrameCur += 1;
    if (_missFrameCur <= _missFrame) return;
    _missFrameCur = 0;
    UpdateVolume();
}

void UnderWaterVolume::UpdateVolume() {
    const Ocean* ocean = Ocean::Instance.get();
    // Returning here keeps the previous cross point and mesh.
    if (!ocean || !_playerTransform || static_cast<int>(_waterSurface.size()) < kPoints) return;
    const Vector3 player = _playerTransform->position();
    _cellPosition = Vector3{GridCentre(player.x), GridCentre(player.y), GridCentre(player.z)};
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // Columns and rows 0..4 become offsets -4..+4 from the centre. The player is less than
            // 2 from the centre on both axes, so the rest points surround it.
            const Vector3 p{_cellPosition.x + 2.0f * (c - 2), _cellPosition.y, _cellPosition.z + 2.0f * (r - 2)};
            _waterSurface[kSide * r + c] = ocean->WaterPosition(p, 0);
        }
    // Point n + 25 lies under surface point n with the same x and z; the side walls of the
    // standard triangles rely on this pairing.
    for (int n = 0; n < kSurfacePoints; ++n)
        _waterSurface[kSurfacePoints + n] = Vector3{_waterSurface[n].x, player.y - 1, _waterSurface[n].z};

    FindPolygon(player);
    _cross = Vector3{player.x, CrossHeight(transform().position()), player.z};
    _playerIsUnderWater = _cameraTransform && _cameraTransform->position().y < _cross.y;

    _points.clear();
    _points.reserve(_pointsToVerticies.size());
    for (int32_t index : _pointsToVerticies) {
        if (index < 0 || index >= kPoints) {
            // The flag is shared by all the layout checks of this object, so only the first
            // problem is logged instead of one per update.
            if (!_reportedBadLayout)
                Log::Error("UnderWaterVolume: vertex map index {0} is outside the 50 sampled points; skipped", index);
            _reportedBadLayout = true;
            continue;
        }
        // Vertices are stored relative to the player, because the object itself is moved to the
        // player below.
        _points.push_back(_waterSurface[index] - player);
    }
    transform().SetPosition(player);
    UpdateMesh();
}

// Copies the corners of the first quad whose box holds the player in x and z. The box is read from
// three corners only: p0 to p1 along x and p0 to p2 along z. The comparisons are strict, and with
// no match the corners found earlier stay in _polygon.
void UnderWaterVolume::FindPolygon(Vector3 player) {
    for (const PolygonPoints& q : _poligons) {
        const int32_t idx[4] = {q.i0, q.i1, q.i2, q.i3};
        if (std::any_of(idx, idx + 4, [](int32_t i) { return i < 0 || i >= kPoints; })) {
            if (!_reportedBadLayout) Log::Error("UnderWaterVolume: a quad names a point outside 0..49; skipped");
            _reportedBadLayout = true;
            continue;
        }
        const Vector3 &p0 = _waterSurface[q.i0], &p1 = _waterSurface[q.i1], &p2 = _waterSurface[q.i2];
        if (p0.x < player.x && player.x < p1.x && p0.z < player.z && player.z < p2.z) {
            for (int k = 0; k < 4; ++k) _polygon[k] = _waterSurface[idx[k]];
            return;
        }
    }
}

// Averages four interpolations, one along each edge of the quad: two by z on the low and high x
// edges, two by x on the low and high z edges. With corner heights 0, 2, 0, 2 and q a quarter of
// the way along x, they are 0, 2, 0.5 and 0.5, so the result is 0.75.
float UnderWaterVolume::CrossHeight(Vector3 q) const {
    // A span of zero (the zero corners before any quad was found) gives the start corner's
    // height instead of dividing by it.
    auto lerp = [](float y0, float y1, float at, float from, float to) {
        const float span = to - from;
        return span != 0 ? y0 + (at - from) * (y1 - y0) / span : y0;
    };
    const Vector3 &p0 = _polygon[0], &p1 = _polygon[1], &p2 = _polygon[2], &p3 = _polygon[3];
    const float a = lerp(p0.y, p2.y, q.z, p0.z, p2.z);
    const float b = lerp(p1.y, p3.y, q.z, p1.z, p3.z);
    const float c = lerp(p0.y, p1.y, q.x, p0.x, p1.x);
    const float d = lerp(p2.y, p3.y, q.x, p2.x, p3.x);
    return (a + b + c + d) / 4;
}

void UnderWaterVolume::UpdateMesh() {
    if (!_meshFilter) return;
    std::shared_ptr<Mesh> mesh = _meshFilter->mesh();
    if (!mesh) {
        mesh = std::make_shared<Mesh>();
        _meshFilter->SetMesh(mesh);
    }
    mesh->vertices = _points;
    mesh->uv.clear();
    mesh->colors.clear();
    // Cleared before the check, so a layout that fails it leaves no old indices pointing into the
    // new vertex list.
    mesh->triangles.clear();
    const bool fits = std::all_of(_triangles.begin(), _triangles.end(), [&](int32_t i) {
        return i >= 0 && static_cast<size_t>(i) < _points.size();
    });
    // The triangles are taken whole or not at all. Skipped entries of the vertex map shorten
    // _points, so an index that fitted the full map can fall outside here.
    if (fits && _triangles.size() % 3 == 0) {
        mesh->triangles.assign(_triangles.begin(), _triangles.end());
    } else if (!_reportedBadLayout) {
        Log::Error("UnderWaterVolume: the triangles do not fit the {0} vertices; the volume draws nothing",
                   _points.size());
        _reportedBadLayout = true;
    }
    mesh->RecalculateNormals();
    mesh->MarkChanged();
}

void UnderWaterVolume::LateUpdate() {
    if (!_cameraTransform) return;
    const float camera = _cameraTransform->position().y;
    // The volume is already drawn while the camera is less than 0.5 above the cross height, before
    // it dips under.
    if (_renderer) _renderer->SetEnabled(camera - 0.5f < _cross.y);
    if (Material* m = _underWaterMTL.Get(world()))
        m->SetFloat("_Deep", std::min(std::max(_cross.y - camera, 0.0f), 20.0f) / 20.0f);
}

std::vector<PolygonPoints> UnderWaterVolume::DefaultPoligons() {
    std::vector<PolygonPoints> out;
    for (int r = 0; r + 1 < kSide; ++r)
        for (int c = 0; c + 1 < kSide; ++c) {
            // The first quad is 0, 1, 5, 6 and the last 18, 19, 23, 24. The last row and column
            // start no quad, as they have no neighbour further on.
            const int32_t i0 = kSide * r + c;
            out.push_back(PolygonPoints{i0, i0 + 1, i0 + kSide, i0 + kSide + 1});
        }
    return out;
}

std::vector<int32_t> UnderWaterVolume::DefaultPointsToVerticies() {
    std::vector<int32_t> out(kPoints);
    for (int i = 0; i < kPoints; ++i) out[i] = i;
    return out;
}

// Joins 16 surface, 16 bottom and 16 side quads into 96 triangles, 288 indices.
std::vector<int32_t> UnderWaterVolume::DefaultTriangles() {
    // Canonical positions: point 5r + c at (c, 0, r), the one under it 1 lower. Each quad is
    // split in two and every triangle wound so its front faces the volume's middle.
    auto pos = [](int i) {
        const int n = i % kSurfacePoints;
        return Vector3{float(n % kSide), i < kSurfacePoints ? 0.0f : -1.0f, float(n / kSide)};
    };
    const Vector3 middle{2, -0.5f, 2};
    std::vector<int32_t> out;
    auto quad = [&](int32_t a, int32_t b, int32_t c, int32_t d) {  // a-b-d-c around the quad
        for (auto t : {std::array<int32_t, 3>{a, b, d}, std::array<int32_t, 3>{a, d, c}}) {
            const Vector3 n = Vector3::Cross(pos(t[1]) - pos(t[0]), pos(t[2]) - pos(t[0]));
            const Vector3 centre = (pos(t[0]) + pos(t[1]) + pos(t[2])) * (1.0f / 3);
            // The middle lies strictly inside the box, so the dot product is never zero and its
            // sign decides the winding. Surface triangle 0, 1, 6 has its normal pointing down,
            // towards the middle, and is kept; its bottom twin 25, 26, 31 points away and becomes
            // 25, 31, 26.
            if (Vector3::Dot(n, middle - centre) < 0) std::swap(t[1], t[2]);
            out.insert(out.end(), t.begin(), t.end());
        }
    };
    const int B = kSurfacePoints;
    for (int r = 0; r + 1 < kSide; ++r)
        for (int c = 0; c + 1 < kSide; ++c) {
            const int32_t i0 = kSide * r + c;
            quad(i0, i0 + 1, i0 + kSide, i0 + kSide + 1);              // surface
            quad(B + i0, B + i0 + 1, B + i0 + kSide, B + i0 + kSide + 1);  // bottom
        }
    for (int k = 0; k + 1 < kSide; ++k) {
        quad(k, k + 1, B + k, B + k + 1);                                              // z side low
        const int32_t top = kSide * (kSide - 1) + k;
        quad(top, top + 1, B + top, B + top + 1);                                      // z side high
        quad(kSide * k, kSide * (k + 1), B + kSide * k, B + kSide * (k + 1));          // x side low
        const int32_t right = kSide * k + kSide - 1;
        quad(right, right + kSide, B + right, B + right + kSide);                      // x side high
    }
    return out;
}

}  // namespace brisko
