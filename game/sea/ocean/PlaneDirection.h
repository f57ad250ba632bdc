// Marks the water shader's cutting plane: its object's position and up axis, every frame.
#pragma once

#include "engine/core/Engine.h"
#include "game/sea/ocean/SeaMaterial.h"

namespace brisko {

class PlaneDirection : public Component {
public:
    void SetMaterial(std::shared_ptr<Material> m) { _material = SeaMaterial(std::move(m)); }
    void Fields(FieldVisitor& v) override { v("_material", _material); }

protected:
    void Update() override {
        Material* m = _material.Get(world());
        if (!m) return;
        const Vector3 p = transform().position();
        const Vector3 up = transform().up();
        m->SetVector("_CutPosition", Vector4{p.x, p.y, p.z, 0});
        m->SetVector("_WaterNormal", Vector4{up.x, up.y, up.z, 0});
    }

private:
    SeaMaterial _material;
};

}  // namespace brisko
