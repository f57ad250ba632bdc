/*
 * Displaces a flat grid on the processor to follow the ocean, unless the wave shader already does
 * it. LateUpdate decides whether work is needed, and UpdateSurface builds the mesh on first use.
 */
#include "game/sea/ocean/OceanSurface.h"

#include <algorithm>

#include "engine/render/Renderers.h"
#include "game/sea/ocean/Ocean.h"

namespace brisko {

void OceanSurface::Build() {
    const int cells = std::clamp(_cells, 1, 512);
    _mesh = Mesh::PlaneGrid(_size, cells);
    // The undisturbed grid is kept apart because each update starts from it; displacing the moved
    // vertices again would pile up the offsets.
    _rest = _mesh->vertices;
    _updated = false;
    if (auto* filter = gameObject().GetComponent<MeshFilter>()) filter->SetMesh(_mesh);
}

void OceanSurface::UpdateSurface(const Ocean& ocean) {
    if (!_mesh || _mesh->vertices.size() != _rest.size()) Build();
    const auto toWorld = transform().localToWorldMatrix();
    const auto toLocal = transform().worldToLocalMatrix();
    for (size_t i = 0; i < _rest.size(); ++i) {
        // Waves are defined in world space, so each vertex goes there and back.
        const Vector3 world = toWorld.MultiplyPoint(_rest[i]);
        _mesh->vertices[i] = toLocal.MultiplyPoint(ocean.WaterPosition(world, 0));
    }
    _mesh->RecalculateNormals();
    _mesh->MarkChanged();
}

bool OceanSurface::DrawnByShader() const {
    auto* r = gameObject().GetComponent<MeshRenderer>();
    if (!r) return false;
    for (auto& m : r->sharedMaterials())
        if (!m || m->shader != "Ocean") return false;
    return !r->sharedMaterials().empty();
}

void OceanSurface::LateUpdate() {
    const Ocean* ocean = Ocean::Instance.get();
    if (!ocean) return;
    // The wave shader moves the flat grid itself; the processor only serves other materials.
    if (DrawnByShader()) return;
    const float time = ocean->WaveTime();
    const Vector3 position = transform().position();
    // A stopped clock and an unmoved object give the same surface, so the rebuild is skipped.
    if (_updated && time == _lastTime && position == _lastPosition) return;
    UpdateSurface(*ocean);
    _updated = true;
    _lastTime = time;
    _lastPosition = position;
}

}  // namespace brisko
