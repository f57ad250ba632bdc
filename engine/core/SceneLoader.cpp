// Building objects from scene and template documents.
//
// An object: {"name", "tag", "layer", "active", "position", "rotation" (Euler degrees),
// "scale", "components": [{"type": "T", "enabled": true, <fields>}], "children": [...]}.
// A template instance in a scene: {"template": "name", "name"?, "position"?, "rotation"?,
// "active"?, "overrides": [{"path": "." | "Child/Sub", "type": "T", <fields>}]}.
// References inside a scene name a root object then children ("Canvas/Coins"); inside a
// template they are relative to the template's root ("." for the root itself).
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/core/Fields.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace brisko {

using nlohmann::json;

// Collects raw pointers that the scene still owns, in the order the objects were added. Inactive
// roots are included; only dead ones and those with a parent are left out.
std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : _objects)
        if (!o->_dead && !o->transform().parent()) out.push_back(o.get());
    return out;
}

// The document itself counts as level 1 and plain values add no level. With maxDepth 2, [[1]]
// passes, while [[[1]]] is refused when its third list is popped at depth 3.
bool DocumentTooDeep(const json& doc, size_t maxDepth) {
    // Walked with an explicit stack: the document under test may be the deep one.
    std::vector<std::pair<const json*, size_t>> stack{{&doc, 1}};
    while (!stack.empty()) {
        auto [j, depth] = stack.back();
        stack.pop_back();
        if (!j->is_structured()) continue;
        if (depth > maxDepth) return true;
        for (auto& child : *j) stack.push_back({&child, depth + 1});
    }
    return false;
}

namespace {

// Deeper documents are refused: copying or walking a value recurses once per level.
constexpr size_t kMaxDocumentDepth = kMaxJsonDepth;

// Sets error only when it returns false. Callers must not use out after a failure, since it may
// then hold null or a discarded value instead of a document.
bool ReadJsonFile(const std::filesystem::path& file, json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    bool tooDeep = false;
    out = ParseJson(ss.str(), kMaxDocumentDepth, &tooDeep);
    // Tested before is_discarded so that excess depth gets its own message and not the one for
    // invalid JSON.
    if (tooDeep) {
        out = nullptr;
        error = file.string() + " nests values more than " + std::to_string(kMaxDocumentDepth) + " levels deep";
        return false;
    }
    if (out.is_discarded()) {
        error = file.string() + " is not valid JSON";
        return false;
    }
    return true;
}

// Words for log messages only. Signed, unsigned and floating numbers all fall through to the
// default.
const char* KindName(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        case json::value_t::discarded: return "nothing";
        default: return "a number";
    }
}

/// Finds member key of o when it has the expected kind; a member of another kind is
/// reported with the document and the object, and reads as absent.
const json* Member(const json& o, const char* key, json::value_t kind, const std::string& doc,
                   const std::string& object) {
    auto it = o.find(key);
    if (it == o.end()) return nullptr;
    // The JSON library stores a non-negative integer such as 5 as unsigned, so comparing types
    // alone would refuse it. An unsigned value passes up to INT32_MAX, so 3000000000 is reported
    // and ignored.
    bool ok = it->type() == kind ||
              (kind == json::value_t::number_integer && it->is_number_integer() &&
               (it->is_number_unsigned() ? it->get<uint64_t>() <= INT32_MAX
                                         : it->get<int64_t>() >= INT32_MIN && it->get<int64_t>() <= INT32_MAX));
    if (ok) return &*it;
    const char* want = kind == json::value_t::string    ? "a string"
                       : kind == json::value_t::boolean ? "a boolean"
                       : kind == json::value_t::array   ? "a list"
                                                        : "a 32-bit integer";
    Log::Error("{0}: member \"{1}\" of {2} is {3}, not {4}; ignored", doc, key, object, KindName(*it), want);
    return nullptr;
}

/// Resolves paths within one document: a scene (roots by name) or a template (one root).
class DocumentContext : public FieldContext {
public:
    DocumentContext(World& world, Scene* scene, GameObject* templateRoot)
        : _world(world), _scene(scene), _root(templateRoot) {}
    void SetRoot(GameObject* root) { _root = root; }

    // With a root set, "." and "" mean the root itself, and "./Text" is looked up as "Text" below
    // it. Without a root the path is resolved from the scene's root objects.
    GameObject* FindObject(std::string_view path) override {
        if (_root) {
            if (path.empty() || path == ".") return _root;
            if (path.starts_with("./")) path.remove_prefix(2);
            auto* t = _root->transform().Find(path);
            return t ? &t->gameObject() : nullptr;
        }
        return _world.FindByPath(path, _scene);
    }
    // The inverse of FindObject: climbs the parents and puts each name in front. For B under A
    // under the root it gathers "B", then "A/B", and stops at the root without adding its name. An
    // object outside the root yields its full path from the top.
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

// One component whose fields are still to be read. All three pointers are borrowed: data points
// into the document being built, so that document has to stay alive and unmoved until Finish has
// run.
struct PendingFields {
    Component* component;
    const json* data;
    FieldContext* context;
};

}  // namespace

// Reads fields into a component that already exists. The context has neither scene nor root, so
// object paths go to the world's FindByPath with a null scene.
void ApplyFields(Component& c, nlohmann::json data) {
    DocumentContext context(c.world(), nullptr, nullptr);
    FieldVisitor v(FieldVisitor::Mode::Read, data, &context, c.TypeName());
    c.Fields(v);
}

// Builds in three phases that must run in order: Build or BuildTemplate creates dormant objects
// and notes their component data, Finish reads that data, and Wake activates the result. Splitting
// them lets a component refer to an object that comes later in the document, and keeps objects
// from waking with half their fields set. A builder serves one load and keeps pointers into the
// documents it was given.
class SceneBuilder {
public:
    SceneBuilder(World& world, Scene* scene, std::string docName) : _world(world), _scene(scene), _doc(std::move(docName)) {}

    /// Builds one object (dormant) under parent; fields are applied later by Finish.
    GameObject* Build(const json& o, Transform* parent, FieldContext* ctx, int depth = 0) {
        if (!o.is_object()) {
            Log::Error("{0}: an object entry is not a JSON object", _doc);
            return nullptr;
        }
        // Bounds this function's own recursion, which also runs through templates: an instance at
        // depth 3 has its template's root built at depth 4. Depth 64 is still built and 65 is
        // refused.
        if (depth > 64) {
            Log::Error("{0}: objects nest too deeply", _doc);
            return nullptr;
        }
        // An instance entry is handled wholly by BuildInstance, so "components" or "children"
        // written beside "template" are not read.
        if (o.contains("template")) return BuildInstance(o, parent, depth);

        std::string name = "GameObject";
        const std::string where = parent ? "an object under " + parent->gameObject().name : "an object";
        if (auto* n = Member(o, "name", json::value_t::string, _doc, where)) name = n->get<std::string>();
        const std::string self = "object " + name;
        auto go = std::unique_ptr<GameObject>(new GameObject(_world, _scene, name));
        GameObject* raw = go.get();
        // Set before parenting and before components are attached, and held until Wake clears it
        // for the whole batch.
        raw->_buildingDormant = true;
        _dormant.push_back(raw);
        // The scene takes ownership here. raw stays valid when the list grows, because the list
        // moves the owning pointers and not the objects.
        _scene->_objects.push_back(std::move(go));
        // Passing false keeps the local pose instead of recomputing it to hold a world pose. The
        // parent is set before the children are built, so Wake can tell tops from descendants.
        if (parent) raw->transform().SetParent(parent, false);
        if (auto* t = Member(o, "tag", json::value_t::string, _doc, self)) raw->tag = t->get<std::string>();
        if (auto* l = Member(o, "layer", json::value_t::number_integer, _doc, self)) raw->layer = l->get<int>();
        // Written straight to the field, so nothing is activated at this point; Wake does that
        // once the fields are in.
        if (auto* a = Member(o, "active", json::value_t::boolean, _doc, self)) raw->_activeSelf = a->get<bool>();
        ApplyTransform(o, raw->transform(), ctx);

        if (auto* list = Member(o, "components", json::value_t::array, _doc, self)) {
            for (auto& c : *list) AddComponent(c, *raw, ctx);
        }
        if (auto* list = Member(o, "children", json::value_t::array, _doc, self)) {
            for (auto& c : *list) Build(c, &raw->transform(), ctx, depth + 1);
        }
        return raw;
    }

    // Copies just the three pose members into a small object, so the transform's visitor does not
    // meet names, components or children. With none of them present it returns early, which leaves
    // an instance with the pose its template gave it.
    void ApplyTransform(const json& o, Transform& t, FieldContext* ctx) {
        json tr = json::object();
        for (const char* k : {"position", "rotation", "scale"})
            if (o.contains(k)) tr[k] = o[k];
        if (tr.empty()) return;
        FieldVisitor v(FieldVisitor::Mode::Read, tr, ctx, _doc + ":" + t.gameObject().name);
        t.Fields(v);
    }

    // Attaches the component now but only queues its fields. An entry without a usable type, or
    // with a type the registry cannot create, is logged and skipped, and the object keeps its
    // other components.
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
        if (auto* e = Member(c, "enabled", json::value_t::boolean, _doc, type + " of object " + go.name))
            comp->_enabled = e->get<bool>();
        // Stores the address of the entry, not a copy, so c must refer to an element of the
        // document itself and not to a temporary.
        _fields.push_back({comp, &c, ctx});
    }

    // Builds the template first and then lays the instance's own name, active flag and pose over
    // its root. Component overrides can only be noted here, because the template's own component
    // fields have not been read yet.
    GameObject* BuildInstance(const json& o, Transform* parent, int depth) {
        const std::string where = parent ? "a template instance under " + parent->gameObject().name
                                         : "a template instance";
        auto* tplMember = Member(o, "template", json::value_t::string, _doc, where);
        std::string tplName = tplMember ? tplMember->get<std::string>() : "";
        // Only templates still under construction count. If A holds B and B holds A, the list is
        // A, B when the inner A is met, and that copy is dropped. Two instances of B side by side
        // are fine, since the first is removed from the list before the second starts.
        if (std::find(_building.begin(), _building.end(), tplName) != _building.end()) {
            Log::Error("{0}: template {1} contains itself; the inner copy is not built", _doc, tplName);
            return nullptr;
        }
        // A missing or mistyped "template" member gives an empty name, for which LoadTemplate
        // returns null. The queued fields point into this template's JSON after tpl goes out of
        // scope; the world's template cache keeps it alive.
        TemplatePtr tpl = _world.LoadTemplate(tplName);
        if (!tpl) {
            Log::Error("{0}: template {1} not found", _doc, tplName);
            return nullptr;
        }
        GameObject* root = BuildTemplate(*tpl, parent, depth);
        if (!root) return nullptr;
        const std::string self = "the instance of template " + tplName;
        if (auto* n = Member(o, "name", json::value_t::string, _doc, self)) root->name = n->get<std::string>();
        if (auto* a = Member(o, "active", json::value_t::boolean, _doc, self)) root->_activeSelf = a->get<bool>();
        ApplyTransform(o, root->transform(), nullptr);
        if (auto* list = Member(o, "overrides", json::value_t::array, _doc, "object " + root->name)) {
            // Queued after the template is built, so overrides of instances nested inside it come
            // earlier in the list. Finish applies them in that order, and the outermost override
            // has the last word.
            _overrides.push_back({root, list});
        }
        return root;
    }

    GameObject* BuildTemplate(const Template& tpl, Transform* parent, int depth = 0) {
        // The template's own references resolve within it.
        auto ctx = std::make_unique<DocumentContext>(_world, _scene, nullptr);
        DocumentContext* raw = ctx.get();
        _contexts.push_back(std::move(ctx));
        _building.push_back(tpl.name);
        GameObject* root = Build(tpl.root, parent, raw, depth + 1);
        _building.pop_back();
        // The root exists only once Build returns, so the context is completed here. Queued fields
        // already hold its address and see the root when Finish reads them.
        if (root) raw->SetRoot(root);
        return root;
    }

    /// Applies fields, then wakes the built roots.
    void Finish(FieldContext* sceneContext) {
        for (auto& p : _fields) {
            // The visitor gets a copy, so nothing it does can alter the source, which for a
            // template is cached and shared by later instances.
            json copy = *p.data;
            FieldVisitor v(FieldVisitor::Mode::Read, copy, p.context ? p.context : sceneContext,
                           _doc + ":" + p.component->gameObject().name);
            p.component->Fields(v);
        }
        // Runs after all plain fields so that override values replace the template's.
        for (auto& [root, list] : _overrides) {
            for (auto& ov : *list) {
                const std::string self = "an override of object " + root->name;
                if (!ov.is_object()) {
                    Log::Error("{0}: {1} is not a JSON object", _doc, self);
                    continue;
                }
                auto* typeMember = Member(ov, "type", json::value_t::string, _doc, self);
                if (!typeMember) {
                    // Member has already reported a "type" of the wrong kind, so only its absence
                    // is logged here.
                    if (!ov.contains("type")) Log::Error("{0}: {1} has no type", _doc, self);
                    continue;
                }
                std::string path = ".";
                if (ov.contains("path")) {
                    auto* p = Member(ov, "path", json::value_t::string, _doc, self);
                    // A path of the wrong kind drops the override. Falling back to the root could
                    // change a component the document did not mean.
                    if (!p) continue;
                    path = p->get<std::string>();
                }
                GameObject* target = root;
                if (path != "." && !path.empty()) {
                    auto* t = root->transform().Find(path);
                    target = t ? &t->gameObject() : nullptr;
                }
                auto* type = ComponentRegistry::Get().Find(ov["type"].get<std::string>());
                Component* comp = nullptr;
                // Compares exact dynamic types, so a component of a derived class does not match
                // its base's name. The loop does not stop at a match: with two components of the
                // same type on the target, the later one is changed.
                if (target && type)
                    for (auto& c : target->components())
                        if (Component* p = c.get(); std::type_index(typeid(*p)) == type->type) comp = p;
                // A path that leads nowhere, an unregistered type and an object lacking the
                // component all end here.
                if (!comp) {
                    Log::Error("{0}: override of {1} at {2} finds no such component", _doc,
                               ov["type"].get<std::string>(), path);
                    continue;
                }
                if (auto* e = Member(ov, "enabled", json::value_t::boolean, _doc, self)) comp->_enabled = e->get<bool>();
                json copy = ov;
                // References in an override resolve through the context passed to Finish, not the
                // template's own, so an instance placed in a scene can point at "Canvas/Coins" in
                // that scene.
                FieldVisitor v(FieldVisitor::Mode::Read, copy, sceneContext, _doc + ":" + target->name);
                comp->Fields(v);
            }
        }
    }

    void Wake() {
        std::unordered_set<GameObject*> built(_dormant.begin(), _dormant.end());
        // Cleared for the whole batch before the first RefreshActive, so the walk down from one
        // object does not meet descendants still marked dormant.
        for (auto* go : _dormant) go->_buildingDormant = false;
        // Wake from the top of each built subtree; RefreshActive walks down.
        for (auto* go : _dormant) {
            if (go->_dead) continue;
            auto* p = go->transform().parent();
            // Starts only at objects whose parent is absent or was not built in this batch. If A
            // and its child B are both new, only A is called; a template instantiated under an
            // existing object starts at the template's root.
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
    // Held by pointer so that the addresses stored in _fields stay valid while nested templates
    // add more contexts.
    std::vector<std::unique_ptr<DocumentContext>> _contexts;
    std::vector<std::string> _building;  // templates being built, outermost first
};

// Returns the shared cached template, reading the file on first use. Failures are not cached, so a
// later call tries the file again.
TemplatePtr World::LoadTemplate(const std::string& name) {
    if (name.empty()) return nullptr;
    if (auto it = _templates.find(name); it != _templates.end()) return it->second;
    // A subfolder such as "ui/Panel" is accepted. The empty name must be turned away before this
    // test, because front() requires at least one character.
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

// The new objects go to the parent's scene, or to the active scene when there is no parent. The
// tpl passed in must outlive the call, because the builder points into its JSON until Finish is
// done.
GameObject* World::Instantiate(const Template& tpl, Transform* parent, std::optional<Vector3> position,
                               std::optional<Quaternion> rotation) {
    Scene* scene = parent ? parent->gameObject().scene() : _active.get();
    SceneBuilder b(*this, scene, "template " + tpl.name);
    GameObject* root = b.BuildTemplate(tpl, parent);
    if (!root) return nullptr;
    // These are world-space values and replace the pose from the template. They are set before
    // Finish and Wake, so components wake at their final place.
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

// Replaces the active scene even when the document turns out to be unusable; the result is then an
// empty scene, and sceneLoaded is still raised. The returned reference is good until the next load
// replaces the scene.
Scene& World::LoadSceneNow(const json& doc, const std::string& name, int buildIndex) {
    // Systems are told first, while the old scene and its objects still exist for them to let go
    // of.
    for (auto& s : _systems) s->SceneUnloading(*this, *_active);
    DestroySceneObjects(*_active);
    _active = std::make_unique<Scene>(name, buildIndex);
    _time.levelLoadTime = _time.time;
    // Done before any component is created or woken, so code that asks for the current world gets
    // this one.
    MakeCurrent();
    if (DocumentTooDeep(doc, kMaxDocumentDepth)) {
        Log::Error("Scene {0} nests values more than {1} levels deep; loaded empty", name, kMaxDocumentDepth);
    } else if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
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

// An index outside the list leaves the active scene untouched and returns it, so the caller cannot
// tell failure from the reference alone.
Scene& World::LoadSceneNow(int buildIndex) {
    auto& list = _sceneManager.buildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) {
        Log::Error("Scene build index {0} is not in the build list", buildIndex);
        return *_active;
    }
    return LoadSceneNow(list[static_cast<size_t>(buildIndex)]);
}

// A scene missing from the build list can still be loaded by name; it gets index -1. Unlike
// template names, a scene name may not contain '/' at all.
Scene& World::LoadSceneNow(const std::string& name) {
    int index = _sceneManager.BuildIndexOf(name);
    if (name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
        Log::Error("Scene name {0} is not a plain name", name);
        return *_active;
    }
    json doc;
    std::string error;
    // The file is read before anything is torn down, so a missing or malformed file leaves the
    // current scene running.
    if (!ReadJsonFile(_assetsDir / "scenes" / (name + ".json"), doc, error)) {
        Log::Error("Scene {0}: {1}", name, error);
        return *_active;
    }
    return LoadSceneNow(doc, name, index);
}

void World::ProcessSceneLoad() {
    if (!_sceneManager._pending) return;
    // The request is copied and cleared before loading, so a LoadScene made during the load, for
    // example by a sceneLoaded handler, is kept for the next call instead of being wiped.
    auto p = *_sceneManager._pending;
    _sceneManager._pending.reset();
    if (p.index >= 0)
        LoadSceneNow(p.index);
    else
        LoadSceneNow(p.name);
}

// --- scene manager --------------------------------------------------------------------

SceneManager& SceneManager::Current() { return World::Require().sceneManager(); }

// Read once on first use. The list is created before the file is opened, so a failed read leaves
// an empty list that is not retried.
const std::vector<std::string>& SceneManager::buildList() {
    if (!_build) {
        _build.emplace();
        json doc;
        std::string error;
        if (!ReadJsonFile(_world.assetsDir() / "scenes" / "build.json", doc, error)) {
            Log::Warning("Build list: {0}", error);
        } else if (doc.is_object() && doc.contains("scenes") && doc["scenes"].is_array()) {
            // Entries that are not strings are skipped and take no index: in ["A", 5, "B"], B has
            // index 1.
            for (auto& s : doc["scenes"])
                if (s.is_string()) _build->push_back(s.get<std::string>());
        } else {
            Log::Error("Build list {0} has no \"scenes\" array", (_world.assetsDir() / "scenes/build.json").string());
        }
    }
    return *_build;
}

// Returns the first match when a name is listed twice, and -1 when it is not listed.
int SceneManager::BuildIndexOf(const std::string& name) {
    auto& list = buildList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) return static_cast<int>(i);
    return -1;
}

// Only records the request; ProcessSceneLoad carries it out. A second request before then replaces
// the first, while a bad index is refused here and leaves an earlier request standing.
void SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList().size())) {
        Log::Error("Scene build index {0} is not in the build list", buildIndex);
        return;
    }
    _pending = Pending{buildIndex, buildList()[static_cast<size_t>(buildIndex)]};
}

// The name is not checked here. An unlisted one is stored with index -1, which makes
// ProcessSceneLoad load by name, and a missing file is reported only then.
void SceneManager::LoadScene(const std::string& name) { _pending = Pending{BuildIndexOf(name), name}; }

Scene& SceneManager::GetActiveScene() { return _world.activeScene(); }

}  // namespace brisko
