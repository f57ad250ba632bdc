#include "NetSkeleton.h"

#include <fstream>
#include <unordered_map>

#include "engine/core/JsonText.h"
#include "engine/core/Registry.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkIdentity.h"

namespace brisko::bots {

using nlohmann::json;

// Finds out by creating a component of the type and testing its class, then keeps the answer for
// the life of the process. A type asked about before it is registered therefore stays a no. The
// map has no lock, so calls must not overlap between threads.
bool IsNetworkType(const std::string& typeName) {
    static std::unordered_map<std::string, bool> known;
    if (auto it = known.find(typeName); it != known.end()) return it->second;
    bool networked = typeName == "NetworkIdentity";
    if (!networked)
        if (const ComponentType* t = ComponentRegistry::Get().Find(typeName); t && t->create) {
            std::unique_ptr<Component> probe = t->create();
            networked = dynamic_cast<NetworkBehaviour*>(probe.get()) != nullptr;
        }
    return known[typeName] = networked;
}

namespace {

json LoadTemplateDoc(const std::string& name, const std::filesystem::path& dir) {
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return nullptr;
    std::ifstream in(dir / (name + ".json"));
    if (!in) return nullptr;
    json doc = brisko::ParseJson(in);
    return doc.is_discarded() ? json(nullptr) : doc;
}

// Strips one object (and its children) down to networked components; nested templates
// are expanded so the behaviours they bring are kept, in their order.
json Strip(const json& object, const std::filesystem::path& dir, int depth) {
    // The depth limit also ends a template that contains itself.
    if (!object.is_object() || depth > 32) return json::object();
    json in = object;
    if (in.contains("template") && in["template"].is_string()) {
        json base = LoadTemplateDoc(in["template"].get<std::string>(), dir);
        if (base.is_object()) {
            for (const char* keep : {"name", "active", "position", "rotation", "tag", "layer"})
                if (object.contains(keep)) base[keep] = object[keep];
            in = base;
        }
    }
    json out = json::object();
    for (auto& [key, value] : in.items())
        if (key != "components" && key != "children" && key != "template" && key != "overrides") out[key] = value;
    json components = json::array();
    if (in.contains("components") && in["components"].is_array())
        for (const json& c : in["components"])
            if (c.is_object() && c.contains("type") && c["type"].is_string() && IsNetworkType(c["type"].get<std::string>())) {
                components.push_back(c);
            }
    out["components"] = components;
    json children = json::array();
    if (in.contains("children") && in["children"].is_array())
        for (const json& child : in["children"]) children.push_back(Strip(child, dir, depth + 1));
    out["children"] = children;
    return out;
}

bool HasIdentity(const json& object, const std::filesystem::path& dir, int depth) {
    if (!object.is_object() || depth > 32) return false;
    // Looks only into the template, since Strip likewise takes components and children from there.
    // An unreadable template gives null, and so false.
    if (object.contains("template") && object["template"].is_string())
        return HasIdentity(LoadTemplateDoc(object["template"].get<std::string>(), dir), dir, depth + 1);
    if (object.contains("components") && object["components"].is_array())
        for (const json& c : object["components"])
            if (c.is_object() && c.value("type", "") == "NetworkIdentity") return true;
    if (object.contains("children") && object["children"].is_array())
        for (const json& child : object["children"])
            if (HasIdentity(child, dir, depth + 1)) return true;
    return false;
}

}  // namespace

json SkeletonOfTemplate(const json& doc, const std::filesystem::path& templatesDir) {
    return Strip(doc, templatesDir, 0);
}

json SkeletonOfScene(const json& doc, const std::filesystem::path& templatesDir) {
    json objects = json::array();
    if (doc.is_object() && doc.contains("objects") && doc["objects"].is_array())
        for (const json& o : doc["objects"])
            if (HasIdentity(o, templatesDir, 0)) objects.push_back(Strip(o, templatesDir, 0));
    return json{{"objects", objects}};
}

}  // namespace brisko::bots
