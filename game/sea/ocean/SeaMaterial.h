// A material named in the scene (assets/materials/NAME.json), shared with every renderer
// that names it, or one handed over from code.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Fields.h"
#include "engine/render/Material.h"

namespace brisko {

struct SeaMaterial {
    std::string name;
    std::shared_ptr<Material> material;

    SeaMaterial() = default;
    SeaMaterial(std::shared_ptr<Material> m) : material(std::move(m)) {}  // NOLINT: from code

    /// The material, looked up by name on first use; null when there is neither.
    Material* Get(World& world) {
        if (!material && !name.empty()) material = MaterialLibrary::Get(world, name);
        return material.get();
    }
};

template <>
struct FieldCodec<SeaMaterial> {
    static void Read(const nlohmann::json& j, SeaMaterial& v, FieldVisitor&) {
        if (j.is_null()) {
            v = SeaMaterial{};
            return;
        }
        if (!j.is_string()) throw FieldError("expected a material name");
        v.name = j.get<std::string>();
        v.material.reset();
    }
    static nlohmann::json Write(const SeaMaterial& v, FieldVisitor&) {
        if (v.name.empty()) return nullptr;
        return v.name;
    }
};

}  // namespace brisko
