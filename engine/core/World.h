// The world: scenes, clocks, random numbers, the preferences store, routines and the frame loop.
//
// World::Frame(dt): platform events -> input -> network receive -> fixed steps (per step:
// FixedUpdate, physics, contact callbacks, routines waiting for a step) -> Start -> Update
// -> routines waiting for seconds, a frame or a condition -> LateUpdate -> network send
// -> render and UI -> routines waiting for the end of the frame -> destroys and scene loads.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Prefs.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

namespace brisko {

class World;

/// A layer plugged into the frame loop (physics, input, network, renderer...).
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    virtual void PlatformEvents(World&) {}
    virtual void Input(World&) {}
    virtual void NetworkReceive(World&) {}
    /// One physics step of length dt, then its contact callbacks.
    virtual void PhysicsStep(World&, float dt) {}
    /// After the Update pass (tweens and other per-frame engine work).
    virtual void AfterUpdate(World&) {}
    virtual void NetworkSend(World&) {}
    virtual void Render(World&) {}
    /// An object is about to be destroyed (its components still exist).
    virtual void ObjectDestroyed(World&, GameObject&) {}
    /// Before the old scene's objects are destroyed by a scene load.
    virtual void SceneUnloading(World&, Scene&) {}
};

struct WorldOptions {
    std::filesystem::path assetsDir;        // empty: $BRISKO_ASSETS or the source tree's assets
    std::unique_ptr<IPrefsStore> prefs;     // null: in memory
    uint64_t seed = 0x5eed;
};

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The world whose frame runs now, or the newest world.
    static World* Current();
    static World& Require();
    void MakeCurrent();

    TimeState& time() { return _time; }
    RandomGenerator& random() { return _random; }
    IPrefsStore& prefs() { return *_prefs; }
    void SetPrefs(std::unique_ptr<IPrefsStore> prefs) { _prefs = std::move(prefs); }
    SceneManager& sceneManager() { return _sceneManager; }
    Scene& activeScene() { return *_active; }
    Scene& persistentScene() { return *_persistent; }
    const std::filesystem::path& assetsDir() const { return _assetsDir; }
    /// Nothing this world holds is ever drawn (a dedicated server): work that only
    /// changes the look, such as character poses, is skipped.
    bool unseen() const { return _unseen; }
    void SetUnseen(bool value) { _unseen = value; }

    // Objects.
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    /// Creates the template's objects at once, waking them; returns the root.
    GameObject* Instantiate(const Template& tpl, Transform* parent = nullptr,
                            std::optional<Vector3> position = {}, std::optional<Quaternion> rotation = {});
    GameObject* Instantiate(const TemplateRef& tpl, Transform* parent = nullptr,
                            std::optional<Vector3> position = {}, std::optional<Quaternion> rotation = {});
    /// Deferred to the end of the frame (or after delay seconds); a second call is harmless.
    void Destroy(Object* target, float delay = 0.0f);
    void DestroyImmediate(Object* target);
    void DontDestroyOnLoad(GameObject* go);
    /// First active object with this name, searched in every scene.
    GameObject* Find(std::string_view name);
    /// Object by a path of names from a root ("Canvas/Coins/Text").
    GameObject* FindByPath(std::string_view path, Scene* scene = nullptr);

    /// Components of type T (and its subtypes), in object order. The answer is kept until a
    /// component is added, removed, enabled or disabled, so systems may ask every frame.
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) {
        TypeQuery& q = _typeQueries[std::type_index(typeid(T))][includeInactive ? 1 : 0];
        if (!q.valid || q.version != _componentsVersion) {
            q.found.clear();
            ForEachObject([&](GameObject& go) {
                if (!includeInactive && !go.activeInHierarchy()) return;
                for (auto* c : go.GetComponents<T>())
                    if (includeInactive || c->enabled()) q.found.push_back(c);
            });
            q.version = _componentsVersion;
            q.valid = true;
        }
        std::vector<T*> out;
        out.reserve(q.found.size());
        for (void* p : q.found) out.push_back(static_cast<T*>(p));
        return out;
    }
    /// Something changed which components exist or run (FindObjectsOfType answers anew).
    void ComponentsChanged() { ++_componentsVersion; }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) {
        auto all = FindObjectsOfType<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    void ForEachObject(const std::function<void(GameObject&)>& fn);

    // Templates and scenes from assets.
    TemplatePtr LoadTemplate(const std::string& name);
    /// Loads a scene document now, replacing the active scene (tests and the scene manager).
    Scene& LoadSceneNow(const nlohmann::json& doc, const std::string& name, int buildIndex);
    Scene& LoadSceneNow(int buildIndex);
    Scene& LoadSceneNow(const std::string& name);

    // Frame loop.
    void Frame(double dt);
    /// Runs n frames of dt each.
    void Step(int frames, double dt = 1.0 / 60.0);

    // Systems.
    template <class T>
    T* AddSystem(std::unique_ptr<T> system) {
        T* raw = system.get();
        _systems.push_back(std::move(system));
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        for (auto& s : _systems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // Routines (used by Component).
    std::shared_ptr<RoutineState> StartRoutine(Component& owner, Routine routine);
    void StopRoutine(RoutineState& state);
    uint64_t PassId(WaitKind kind) const { return _passIds[static_cast<int>(kind)]; }
    size_t RoutineCount() const;

    // Lifecycle plumbing (used by GameObject and Component).
    void ComponentRunningChanged(Component& c);
    void RunFixedStepRoutines();

private:
    void DoDestroy(GameObject& go);
    void DoDestroy(Component& c);
    void FlushDestroys();
    void ProcessSceneLoad();
    void RunStarts();
    void RunRoutinePass(bool endOfFrame);
    void CompactRunning();
    void PrefetchHook(size_t i, uint8_t hook) const;
    void DestroySceneObjects(Scene& scene);

    TimeState _time;
    RandomGenerator _random;
    std::unique_ptr<IPrefsStore> _prefs;
    SceneManager _sceneManager;
    std::filesystem::path _assetsDir;
    bool _unseen = false;
    std::unique_ptr<Scene> _active;
    std::unique_ptr<Scene> _persistent;
    std::vector<std::unique_ptr<WorldSystem>> _systems;
    std::unordered_map<std::string, TemplatePtr> _templates;

    struct TypeQuery {
        std::vector<void*> found;  // T* of the query's type
        uint64_t version = 0;
        bool valid = false;
    };
    std::unordered_map<std::type_index, TypeQuery[2]> _typeQueries;
    uint64_t _componentsVersion = 0;
    std::vector<Component*> _runningList;
    // Per entry of _runningList: started, and which frame hooks it has; read alone by the
    // passes, so components without a hook cost no visit.
    std::vector<uint8_t> _runningHooks;
    static constexpr uint8_t kStartedEntry = 1;
    size_t _runningHoles = 0;
    friend class Component;
    void HookUnused(Component& c, uint8_t hook);
    std::vector<std::shared_ptr<Object::Handle>> _pendingStarts;

    struct PendingDestroy {
        std::shared_ptr<Object::Handle> target;
        double at;
    };
    std::vector<PendingDestroy> _destroys;

    std::vector<std::shared_ptr<RoutineState>> _routines;
    uint64_t _nextRoutineId = 1;
    uint64_t _passIds[8] = {};
    double _fixedAccumulator = 0;
    World* _previousCurrent = nullptr;
    bool _tearingDown = false;
};

}  // namespace brisko
