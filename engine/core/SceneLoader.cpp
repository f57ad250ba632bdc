// Building objects from scene and template documents.
//
// An object: {"name", "tag", "layer", "active", "position", "rotation" (Euler degrees),
// "scale", "components": [{"type": "T", "enabled": true, <fields>}], "children": [...]}.
// A template instance in a scene: {"template": "name", "name"?, "position"?, "rotation"?,
// "active"?, "overrides": [{"path": "." | "Child/Sub", "type": "T", <fields>}]}.
// References inside a scene name a root object then children ("Canvas/Coins"); inside a
// template they are relative to the template's root ("." for the root itself).
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace brisko {

using nlohmann::json;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : _objects)
        if (!o->_dead && !o->transform().parent()) out.push_back(o.get());
    return out;
}

namespace {

bool ReadJsonFile(const std::filesystem::path& file, json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    out = json::parse(ss.str(), nullptr, false);
    if (out.is_discarded()) {
        error = file.string() + " is not valid JSON";
        return false;
    }
    return true;
}

/// Resolves paths within one document: a scene (roots by name) or a template (one root).
class DocumentContext : public FieldContext {
public:
    DocumentContext(World& world, Scene* scene, GameObject* templateRoot)
        : _world(world), _scene(scene), _root(templateRoot) {}
    void SetRoot(GameObject* root) { _root = root; }

    GameObject* FindObject(std::string_view path) override {
        if (_root) {
            if (path.empty() || path == ".") return _root;
            if (path.starts_with("./")) path.remove_prefix(2);
            auto* t = _root->transform().Find(path);
            return t ? &t->gameObject() : nullptr;
        }
        return _world.FindByPath(path, _scene);
    }
    std::string PathOf(const GameObject* go) override {
        std::string path;
        for (const Transform* t = &go->transform(); t; t = t->parent()) {
            if (_root && &t->gameObject() == _root) return path.empty() ? "." : path;
            path = path.empty() ? t->gameObject().name : t->gameObject().name + "/" + path;
        }
        return path;
    }
    TemplatePtr FindTemplate(const std::string& name) override { return _world.LoadTemplate(name); }

private:
    World& _world;
    Scene* _scene;
    GameObject* _root;
};

struct PendingFields {
    Component* component;
    const json* data;
    FieldContext* context;
};

}  // namespace

void ApplyFields(Component& c, nlohmann::json data) {
    DocumentContext context(c.world(), nullptr, nullptr);
    FieldVisitor v(FieldVisitor::Mode::Read, data, &context, c.TypeName());
    c.Fields(v);
}

class SceneBuilder {
public:
    SceneBuilder(World& world, Scene* scene, std::string docName) : _world(world), _scene(scene), _doc(std::move(docName)) {}

    /// Builds one object (dormant) under parent; fields are applied later by Finish.
    GameObject* Build(const json& o, Transform* parent, FieldContext* ctx, int depth = 0) {
        if (!o.is_object()) {
            Log::Error("{0}: an object entry is not a JSON object", _doc);
            return nullptr;
        }
        if (depth > 64) {
            Log::Error("{0}: objects nest too deeply", _doc);
            return nullptr;
        }
        if (o.contains("template")) return BuildInstance(o, parent, depth);

        std::string name = o.value("name", std::string("GameObject"));
        auto go = std::unique_ptr<GameObject>(new GameObject(_world, _scene, name));
        GameObject* raw = go.get();
        raw->_buildingDormant = true;
        _dormant.push_back(raw);
        _scene->_objects.push_back(std::move(go));
        if (parent) raw->transform().SetParent(parent, false);
        if (o.contains("tag") && o["tag"].is_string()) raw->tag = o["tag"].get<std::string>();
        if (o.contains("layer") && o["layer"].is_number_integer()) raw->layer = o["layer"].get<int>();
        if (o.contains("active") && o["active"].is_boolean()) raw->_activeSelf = o["active"].get<bool>();
        ApplyTransform(o, raw->transform(), ctx);

        if (auto it = o.find("components"); it != o.end() && it->is_array()) {
            for (auto& c : *it) AddComponent(c, *raw, ctx);
        }
        if (auto it = o.find("children"); it != o.end() && it->is_array()) {
            for (auto& c : *it) Build(c, &raw->transform(), ctx, depth + 1);
        }
        return raw;
    }

    void ApplyTransform(const json& o, Transform& t, FieldContext* ctx) {
        json tr = json::object();
        for (const char* k : {"position", "rotation", "scale"})
            if (o.contains(k)) tr[k] = o[k];
        if (tr.empty()) return;
        FieldVisitor v(FieldVisitor::Mode::Read, tr, ctx, _doc + ":" + t.gameObject().name);
        t.Fields(v);
    }

    void AddComponent(const json& c, GameObject& go, FieldContext* ctx) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            Log::Error("{0}: a component of {1} has no type", _doc, go.name);
            return;
        }
        std::string type = c["type"].get<std::string>();
        auto* t = ComponentRegistry::Get().Find(type);
        if (!t || !t->create) {
            Log::Error("{0}: unknown component type {1} on {2}", _doc, type, go.name);
            return;
        }
        Component* comp = go.AttachInactive(t->create());
        if (c.contains("enabled") && c["enabled"].is_boolean()) comp->_enabled = c["enabled"].get<bool>();
        _fields.push_back({comp, &c, ctx});
    }

    GameObject* BuildInstance(const json& o, Transform* parent, int depth) {
        std::string tplName = o["template"].is_string() ? o["template"].get<std::string>() : "";
        TemplatePtr tpl = _world.LoadTemplate(tplName);
        if (!tpl) {
            Log::Error("{0}: template {1} not found", _doc, tplName);
            return nullptr;
        }
        GameObject* root = BuildTemplate(*tpl, parent, depth);
        if (!root) return nullptr;
        if (o.contains("name") && o["name"].is_string()) root->name = o["name"].get<std::string>();
        if (o.contains("active") && o["active"].is_boolean()) root->_activeSelf = o["active"].get<bool>();
        ApplyTransform(o, root->transform(), nullptr);
        if (auto it = o.find("overrides"); it != o.end() && it->is_array()) {
            _overrides.push_back({root, &*it});
        }
        return root;
    }

    GameObject* BuildTemplate(const Template& tpl, Transform* parent, int depth = 0) {
        // The template's own references resolve within it.
        auto ctx = std::make_unique<DocumentContext>(_world, _scene, nullptr);
        DocumentContext* raw = ctx.get();
        _contexts.push_back(std::move(ctx));
        GameObject* root = Build(tpl.root, parent, raw, depth + 1);
        if (root) raw->SetRoot(root);
        return root;
    }

    /// Applies fields, then wakes the built roots.
    void Finish(FieldContext* sceneContext) {
        for (auto& p : _fields) {
            json copy = *p.data;
            FieldVisitor v(FieldVisitor::Mode::Read, copy, p.context ? p.context : sceneContext,
                           _doc + ":" + p.component->gameObject().name);
            p.component->Fields(v);
        }
        for (auto& [root, list] : _overrides) {
            for (auto& ov : *list) {
                if (!ov.is_object() || !ov.contains("type") || !ov["type"].is_string()) continue;
                std::string path = ov.value("path", std::string("."));
                GameObject* target = root;
                if (path != "." && !path.empty()) {
                    auto* t = root->transform().Find(path);
                    target = t ? &t->gameObject() : nullptr;
                }
                auto* type = ComponentRegistry::Get().Find(ov["type"].get<std::string>());
                Component* comp = nullptr;
                if (target && type)
                    for (auto& c : target->components())
                        if (std::type_index(typeid(*c)) == type->type) comp = c.get();
                if (!comp) {
                    Log::Error("{0}: override of {1} at {2} finds no such component", _doc,
                               ov["type"].get<std::string>(), path);
                    continue;
                }
                if (ov.contains("enabled") && ov["enabled"].is_boolean()) comp->_enabled = ov["enabled"].get<bool>();
                json copy = ov;
                FieldVisitor v(FieldVisitor::Mode::Read, copy, sceneContext, _doc + ":" + target->name);
                comp->Fields(v);
            }
        }
    }

    void Wake() {
        std::unordered_set<GameObject*> built(_dormant.begin(), _dormant.end());
        for (auto* go : _dormant) go->_buildingDormant = false;
        // Wake from the top of each built subtree; RefreshActive walks down.
        for (auto* go : _dormant) {
            if (go->_dead) continue;
            auto* p = go->transform().parent();
            if (!p || !built.count(&p->gameObject())) go->RefreshActive(true);
        }
    }

private:
    World& _world;
    Scene* _scene;
    std::string _doc;
    std::vector<GameObject*> _dormant;
    std::vector<PendingFields> _fields;
    std::vector<std::pair<GameObject*, const json*>> _overrides;
    std::vector<std::unique_ptr<DocumentContext>> _contexts;
};

TemplatePtr World::LoadTemplate(const std::string& name) {
    if (name.empty()) return nullptr;
    if (auto it = _templates.find(name); it != _templates.end()) return it->second;
    if (name.find("..") != std::string::npos || name.front() == '/') {
        Log::Error("Template name {0} is not a plain name", name);
        return nullptr;
    }
    json doc;
    std::string error;
    if (!ReadJsonFile(_assetsDir / "templates" / (name + ".json"), doc, error)) {
        Log::Error("Template {0}: {1}", name, error);
        return nullptr;
    }
    auto tpl = std::make_shared<Template>(Template{name, std::move(doc)});
    _templates[name] = tpl;
    return tpl;
}

GameObject* World::Instantiate(const Template& tpl, Transform* parent, std::optional<Vector3> position,
                               std::optional<Quaternion> rotation) {
    Scene* scene = parent ? parent->gameObject().scene() : _active.get();
    SceneBuilder b(*this, scene, "template " + tpl.name);
    GameObject* root = b.BuildTemplate(tpl, parent);
    if (!root) return nullptr;
    if (position) root->transform().SetPosition(*position);
    if (rotation) root->transform().SetRotation(*rotation);
    DocumentContext ctx(*this, scene, root);
    b.Finish(&ctx);
    b.Wake();
    return root;
}

GameObject* World::Instantiate(const TemplateRef& tpl, Transform* parent, std::optional<Vector3> position,
                               std::optional<Quaternion> rotation) {
    if (!tpl.data) {
        Log::Error("Instantiate: template {0} is not loaded", tpl.name);
        return nullptr;
    }
    return Instantiate(*tpl.data, parent, position, rotation);
}

Scene& World::LoadSceneNow(const json& doc, const std::string& name, int buildIndex) {
    for (auto& s : _systems) s->SceneUnloading(*this, *_active);
    DestroySceneObjects(*_active);
    _active = std::make_unique<Scene>(name, buildIndex);
    _time.levelLoadTime = _time.time;
    MakeCurrent();
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
        Log::Error("Scene {0} has no object list; loaded empty", name);
    } else {
        SceneBuilder b(*this, _active.get(), "scene " + name);
        DocumentContext ctx(*this, _active.get(), nullptr);
        for (auto& o : doc["objects"]) b.Build(o, nullptr, &ctx);
        b.Finish(&ctx);
        b.Wake();
    }
    _sceneManager.sceneLoaded.Invoke(_active.get());
    return *_active;
}

Scene& World::LoadSceneNow(int buildIndex) {
    auto& list = _sceneManager.buildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        Log::Error("Scene build index {0} is not in the build list", buildIndex);
        return *_active;
    }
    return LoadSceneNow(list[static_cast<size_t>(buildIndex)]);
}

Scene& World::LoadSceneNow(const std::string& name) {
    int index = _sceneManager.BuildIndexOf(name);
    if (name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
        Log::Error("Scene name {0} is not a plain name", name);
        return *_active;
    }
    json doc;
    std::string error;
    if (!ReadJsonFile(_assetsDir / "scenes" / (name + ".json"), doc, error)) {
        Log::Error("Scene {0}: {1}", name, error);
        return *_active;
    }
    return LoadSceneNow(doc, name, index);
}

void World::ProcessSceneLoad() {
    if (!_sceneManager._pending) return;
    auto p = *_sceneManager._pending;
    _sceneManager._pending.reset();
    if (p.index >= 0)
        LoadSceneNow(p.index);
    else
        LoadSceneNow(p.name);
}

// --- scene manager --------------------------------------------------------------------

SceneManager& SceneManager::Current() { return World::Require().sceneManager(); }

const std::vector<std::string>& SceneManager::buildList() {
    if (!_build) {
        _build.emplace();
        json doc;
        std::string error;
        if (!ReadJsonFile(_world.assetsDir() / "scenes" / "build.json", doc, error)) {
            Log::Warning("Build list: {0}", error);
        } else if (doc.is_object() && doc.contains("scenes") && doc["scenes"].is_array()) {
            for (auto& s : doc["scenes"])
                if (s.is_string()) _build->push_back(s.get<std::string>());
        } else {
            Log::Error("Build list {0} has no \"scenes\" array", (_world.assetsDir() / "scenes/build.json").string());
        }
    }
    return *_build;
}

int SceneManager::BuildIndexOf(const std::string& name) {
    auto& list = buildList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

void SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList().size())) {
        Log::Error("Scene build index {0} is not in the build list", buildIndex);
        return;
    }
    _pending = Pending{buildIndex, buildList()[static_cast<size_t>(buildIndex)]};
}

void SceneManager::LoadScene(const std::string& name) { _pending = Pending{BuildIndexOf(name), name}; }

Scene& SceneManager::GetActiveScene() { return _world.activeScene(); }

}  // namespace brisko
