// Materials: a shader name and named properties ("_BodyColor", "_FaceMask", ...).
// Renderers share a material until one asks for its own copy.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"

namespace brisko {

class Material {
public:
    explicit Material(std::string shader = "Lit") : shader(std::move(shader)) {}
    /// A copy: same shader and property values (textures shared, not duplicated).
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    std::string name;
    /// "Lit", "Unlit", "Character", "Particles".
    std::string shader;

    void SetColor(std::string_view property, Color c);
    void SetFloat(std::string_view property, float v);
    void SetVector(std::string_view property, Vector4 v);
    void SetTexture(std::string_view property, std::shared_ptr<Texture2D> t);
    /// Defaults (white, 0, zero, null) for a property not set.
    Color GetColor(std::string_view property) const;
    float GetFloat(std::string_view property) const;
    Vector4 GetVector(std::string_view property) const;
    std::shared_ptr<Texture2D> GetTexture(std::string_view property) const;
    bool HasProperty(std::string_view property) const;

    /// The colour the lit and unlit shaders draw with: "_MainColor", else "_Color", else white.
    Color MainColor() const;

    const std::map<std::string, Color, std::less<>>& colors() const { return _colors; }
    const std::map<std::string, float, std::less<>>& floats() const { return _floats; }
    const std::map<std::string, Vector4, std::less<>>& vectors() const { return _vectors; }
    const std::map<std::string, std::shared_ptr<Texture2D>, std::less<>>& textures() const { return _textures; }

    /// Reads {"shader": ..., "colors": {name: colour}, "floats": {...}, "vectors": {...},
    /// "textures": {name: "face:3" | "sprite:coin"}}; false with error set on a bad document
    /// (what was read so far stays).
    bool Read(const nlohmann::json& doc, std::string& error);

private:
    std::map<std::string, Color, std::less<>> _colors;
    std::map<std::string, float, std::less<>> _floats;
    std::map<std::string, Vector4, std::less<>> _vectors;
    std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> _textures;
};

/// Named materials of a world, loaded once from assets/materials/NAME.json, so every
/// renderer naming one shares it (as scene-made materials are shared). Lives as a system
/// of the world, added on first use.
class MaterialLibrary : public WorldSystem {
public:
    /// The shared material of that name; a missing or broken file logs an error and gives
    /// a plain lit material under that name.
    static std::shared_ptr<Material> Get(World& world, const std::string& name);
    /// Procedural textures by id: "face:N" (0..15), "sprite:NAME"; null for an unknown id.
    static std::shared_ptr<Texture2D> Texture(const std::string& id);

private:
    std::map<std::string, std::shared_ptr<Material>, std::less<>> _byName;
};

}  // namespace brisko
