/*
 * Stores a material's values in one map per value type and fills them from JSON documents. A
 * world's library loads a named material on first request: it opens the file, parses it and passes
 * the document to the material's reader, which goes back to the library for each texture id.
 * Materials are cached per world, while the textures drawn in code sit in one cache shared by the
 * whole process.
 */
#include "engine/render/Material.h"

#include <fstream>
#include <mutex>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/JsonText.h"
#include "engine/render/ProceduralTextures.h"

namespace brisko {

void Material::SetColor(std::string_view p, Color c) { _colors.insert_or_assign(std::string(p), c); }
void Material::SetFloat(std::string_view p, float v) { _floats.insert_or_assign(std::string(p), v); }
void Material::SetVector(std::string_view p, Vector4 v) { _vectors.insert_or_assign(std::string(p), v); }
// Storing null keeps the entry, so HasProperty then answers true while GetTexture still returns
// null.
void Material::SetTexture(std::string_view p, std::shared_ptr<Texture2D> t) {
    _textures.insert_or_assign(std::string(p), std::move(t));
}

Color Material::GetColor(std::string_view p) const {
    auto it = _colors.find(p);
    return it == _colors.end() ? Color::white() : it->second;
}
float Material::GetFloat(std::string_view p) const {
    auto it = _floats.find(p);
    return it == _floats.end() ? 0.0f : it->second;
}
Vector4 Material::GetVector(std::string_view p) const {
    auto it = _vectors.find(p);
    return it == _vectors.end() ? Vector4{} : it->second;
}
std::shared_ptr<Texture2D> Material::GetTexture(std::string_view p) const {
    auto it = _textures.find(p);
    return it == _textures.end() ? nullptr : it->second;
}
bool Material::HasProperty(std::string_view p) const {
    return _colors.count(p) || _floats.count(p) || _vectors.count(p) || _textures.count(p);
}

Color Material::MainColor() const {
    if (auto it = _colors.find("_MainColor"); it != _colors.end()) return it->second;
    if (auto it = _colors.find("_Color"); it != _colors.end()) return it->second;
    return Color::white();
}

// Values are added over those already set; nothing is cleared first. A section that is absent or
// not an object is skipped without an error.
bool Material::Read(const nlohmann::json& doc, std::string& error) {
    if (!doc.is_object()) {
        error = "a material is a JSON object";
        return false;
    }
    // The visitor takes a mutable document, hence the cast; it is opened in Read mode.
    FieldVisitor v(FieldVisitor::Mode::Read, const_cast<nlohmann::json&>(doc), nullptr);
    try {
        if (auto it = doc.find("shader"); it != doc.end()) {
            if (!it->is_string()) throw FieldError("shader must be a name");
            shader = it->get<std::string>();
        }
        if (auto it = doc.find("colors"); it != doc.end() && it->is_object())
            for (auto& [k, c] : it->items()) {
                Color col;
                FieldCodec<Color>::Read(c, col, v);
                SetColor(k, col);
            }
        if (auto it = doc.find("floats"); it != doc.end() && it->is_object())
            for (auto& [k, f] : it->items()) SetFloat(k, ReadFloat(f));
        if (auto it = doc.find("vectors"); it != doc.end() && it->is_object())
            for (auto& [k, vec] : it->items()) {
                Vector4 out;
                FieldCodec<Vector4>::Read(vec, out, v);
                SetVector(k, out);
            }
        if (auto it = doc.find("textures"); it != doc.end() && it->is_object())
            for (auto& [k, id] : it->items()) {
                if (!id.is_string()) throw FieldError("a texture is named by a string");
                auto tex = MaterialLibrary::Texture(id.get<std::string>());
                if (!tex) throw FieldError(("unknown texture " + id.get<std::string>()).c_str());
                SetTexture(k, tex);
            }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

std::shared_ptr<Material> MaterialLibrary::Get(World& world, const std::string& name) {
    auto* lib = world.GetSystem<MaterialLibrary>();
    if (!lib) lib = world.AddSystem(std::make_unique<MaterialLibrary>());
    if (auto it = lib->_byName.find(name); it != lib->_byName.end()) return it->second;
    auto m = std::make_shared<Material>("Lit");
    m->name = name;
    // The name must be a bare file name, so that the path stays inside the materials folder; "a/b"
    // and "a..b" are both refused, with the same error as a missing file.
    bool safe = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
                name.find("..") == std::string::npos;
    auto path = world.assetsDir() / "materials" / (name + ".json");
    std::ifstream in(path);
    if (!safe || !in) {
        Log::Error("Material {0} not found in {1}", name, (world.assetsDir() / "materials").string());
    } else {
        auto doc = brisko::ParseJson(in);
        std::string error;
        if (doc.is_discarded())
            Log::Error("Material {0} is not valid JSON", name);
        else if (!m->Read(doc, error))
            Log::Error("Material {0}: {1}", name, error);
    }
    // Failed loads are stored too, so the error is logged once per name and later callers share
    // the same fallback. After a failed read it keeps whatever was set before the error.
    lib->_byName[name] = m;
    return m;
}

std::shared_ptr<Texture2D> MaterialLibrary::Texture(const std::string& id) {
    static std::mutex mu;
    static std::unordered_map<std::string, std::shared_ptr<Texture2D>> cache;
    // Held while the texture is drawn, so two threads asking for one id get the same object.
    std::lock_guard lock(mu);
    if (auto it = cache.find(id); it != cache.end()) return it->second;
    std::shared_ptr<Texture2D> t;
    if (id.rfind("face:", 0) == 0) {
        try {
            size_t used = 0;
            int n = std::stoi(id.substr(5), &used);
            // The whole suffix must be a number in range: "face:3" uses 1 of 1 characters and
            // passes, "face:3x" uses 1 of 2 and gives null, as does "face:16". For "face:" stoi
            // throws, and the empty catch leaves null.
            if (used == id.size() - 5 && n >= 0 && n < ProceduralTextures::kFaceCount) t = ProceduralTextures::Face(n);
        } catch (...) {
        }
    } else if (id.rfind("sprite:", 0) == 0) {
        t = ProceduralTextures::Sprite(id.substr(7));
    }
    // Unknown ids are not cached and are worked out again on each call.
    if (t) cache[id] = t;
    return t;
}

}  // namespace brisko
