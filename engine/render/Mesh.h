// Triangle meshes on the CPU: primitives generated in code and meshes changed at run time.
// The GL backend uploads a mesh again whenever its version moves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Math.h"

namespace brisko {

struct Bounds {
    Vector3 min{}, max{};
    Vector3 center() const { return (min + max) * 0.5f; }
    Vector3 size() const { return max - min; }
};

class Mesh {
public:
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    /// Per-vertex colours; shaders use them as tint or as a region mask.
    std::vector<Color> colors;
    std::vector<uint32_t> triangles;

    /// Smooth normals: each vertex gets the area-weighted sum of the faces that use it.
    void RecalculateNormals();
    Bounds GetBounds() const;
    /// Whether every triangle index names a vertex and the attribute lists fit the vertices.
    bool IsValid() const;
    /// Call after changing the lists so the renderer uploads the mesh again.
    void MarkChanged() { ++_version; }
    uint64_t version() const { return _version; }

    // Primitives, centred on the origin unless said otherwise; y up.
    static std::shared_ptr<Mesh> Box(Vector3 size = Vector3::one());
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
    /// Along y; height is the full height including both caps.
    static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int rings = 8);
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
    /// Flat grid on the xz plane facing up, cells x cells quads.
    static std::shared_ptr<Mesh> PlaneGrid(Vector2 size = {10, 10}, int cells = 10);

private:
    uint64_t _version = 1;
};

}  // namespace brisko
