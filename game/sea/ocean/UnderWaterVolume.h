// The water around the player: a 5 × 5 patch of the surface sampled every few physics
// steps, closed by a flat bottom 1 below the player into a small mesh; the water height at
// the player (the cross point); whether the camera is under water; the underwater material.
// A singleton that keeps the first instance; its object switches itself off when created
// and works only once something has switched it on again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Renderers.h"
#include "game/sea/ocean/SeaMaterial.h"

namespace brisko {

/// One quad of the sampled surface: i0 has the smallest x and z, i1 the larger x, i2 the
/// larger z, i3 both.
struct PolygonPoints {
    int32_t i0 = 0, i1 = 0, i2 = 0, i3 = 0;
    void Fields(FieldVisitor& v) {
        v("i0", i0);
        v("i1", i1);
        v("i2", i2);
        v("i3", i3);
    }
};

class UnderWaterVolume : public Component {
public:
    static inline Ref<UnderWaterVolume> Instance;
    static constexpr int kSide = 5;
    static constexpr int kSurfacePoints = kSide * kSide;
    static constexpr int kPoints = 2 * kSurfacePoints;

    Transform* PlayerTransform() const { return _playerTransform.get(); }
    Transform* CameraTransform() const { return _cameraTransform.get(); }
    Vector3 Cross() const { return _cross; }
    bool PlayerIsUnderWater() const { return _playerIsUnderWater; }
    const std::vector<Vector3>& waterSurface() const { return _waterSurface; }
    const std::vector<Vector3>& polygon() const { return _polygon; }
    const std::vector<Vector3>& points() const { return _points; }
    Vector3 cellPosition() const { return _cellPosition; }

    /// The standard layout of the 5 × 5 grid: its 16 quads, a vertex per sampled point and
    /// the triangles of the closed volume, faces turned inwards (it is seen from inside).
    static std::vector<PolygonPoints> DefaultPoligons();
    static std::vector<int32_t> DefaultPointsToVerticies();
    static std::vector<int32_t> DefaultTriangles();
    /// Truncation toward zero to a multiple of 2: the grid centre on one axis.
    static float GridCentre(float p);

    void SetUnderWaterMaterial(std::shared_ptr<Material> m) { _underWaterMTL = SeaMaterial(std::move(m)); }
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void UpdateVolume();
    void FindPolygon(Vector3 player);
    float CrossHeight(Vector3 q) const;
    void UpdateMesh();

    Ref<Transform> _playerTransform;
    Ref<Transform> _cameraTransform;
    Ref<MeshRenderer> _renderer;
    Ref<MeshFilter> _meshFilter;
    SeaMaterial _underWaterMTL;
    std::vector<PolygonPoints> _poligons;
    std::vector<int32_t> _pointsToVerticies;
    /// Triangles over the mesh vertices; with no vertex map from the scene, the standard ones.
    std::vector<int32_t> _triangles;
    std::vector<Vector3> _waterSurface;
    std::vector<Vector3> _polygon = std::vector<Vector3>(4, Vector3{});
    std::vector<Vector3> _points;
    Vector3 _cellPosition{};
    Vector3 _cross{};
    int _missFrame = 10;
    int _missFrameCur = 0;
    bool _playerIsUnderWater = false;
    bool _drawMarkers = false;
    bool _reportedBadLayout = false;
};

}  // namespace brisko
