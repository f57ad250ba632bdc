// The drawn water: a grid mesh on its object whose vertices are moved to the ocean's
// displaced surface every frame and whose normals are recomputed, so what is drawn is
// exactly what WaterPosition gives the floating objects.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Mesh.h"

namespace brisko {

class Ocean;

class OceanSurface : public Component {
public:
    /// Moves every vertex to the water under its rest point and recomputes the normals.
    void UpdateSurface(const Ocean& ocean);
    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    /// Builds the grid now (Awake does it too).
    void Build();
    /// Every material of the renderer is the wave shader ("Ocean"): no processor work.
    bool DrawnByShader() const;

    /// Side lengths along x and z, and quads per side (clamped to 1..512).
    Vector2 _size{128, 128};
    int _cells = 64;
    void Fields(FieldVisitor& v) override {
        v("_size", _size);
        v("_cells", _cells);
    }

protected:
    void Awake() override { Build(); }
    void LateUpdate() override;

private:
    std::shared_ptr<Mesh> _mesh;
    std::vector<Vector3> _rest;  // the calm grid, in the object's space
    // What the last update was made for: nothing to redo while the clock and object stand.
    float _lastTime = -1;
    Vector3 _lastPosition{};
    bool _updated = false;
};

}  // namespace brisko
