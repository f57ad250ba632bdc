/*
 * Keeps the process-wide current world, holds its objects in two scenes, and drives each frame
 * through systems, components and routines in a set order. Running components sit in _runningList
 * beside a parallel array of hook bytes. One that stops running leaves a null hole instead of
 * shifting the list, so indexes stay valid until CompactRunning closes the holes at the end of the
 * frame. Starts and deferred destroys are queued by handle, because a target may die before its
 * turn. The static Time functions read the clocks of whichever world is current.
 */
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"

#ifndef BRISKO_ASSETS_DIR
// Used only when the build defines no path; being relative, it resolves against the working
// directory.
#define BRISKO_ASSETS_DIR "assets"
#endif

namespace brisko {

namespace {
World* g_current = nullptr;
}

World* World::Current() { return g_current; }

// For callers that cannot go on without a world: with none current it logs and aborts the process,
// so a returned reference always has a world behind it.
World& World::Require() {
    if (!g_current) {
        Log::Error("No world exists; engine call made outside a world");
        std::abort();
    }
    return *g_current;
}

void World::MakeCurrent() { g_current = this; }

// A non-empty BRISKO_ASSETS wins over the built-in path; an empty one counts as unset.
static std::filesystem::path DefaultAssetsDir() {
    if (const char* a = std::getenv("BRISKO_ASSETS"); a && *a) return a;
    return BRISKO_ASSETS_DIR;
}

// Members are built in the order the header declares them, so _sceneManager receives this world
// before either scene exists and must not reach for them in its constructor.
World::World(WorldOptions options)
    : _random(options.seed),
      _prefs(options.prefs ? std::move(options.prefs) : std::make_unique<MemoryPrefs>()),
      _sceneManager(*this),
      _assetsDir(options.assetsDir.empty() ? DefaultAssetsDir() : options.assetsDir),
      _active(std::make_unique<Scene>("Untitled", -1)),
      _persistent(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {
    // The newest world takes over as current and remembers the one before it for the destructor.
    _previousCurrent = g_current;
    g_current = this;
}

// Becomes current for the teardown, so destroy hooks that go through Require() or Time reach this
// world. Scene objects go first because DoDestroy still calls ObjectDestroyed on the systems. At
// the end the remembered world returns only if this one was current; otherwise the current world
// is left as it was.
World::~World() {
    World* before = g_current;
    g_current = this;
    _tearingDown = true;
    DestroySceneObjects(*_active);
    DestroySceneObjects(*_persistent);
    for (auto& r : _routines) r->Destroy();
    _routines.clear();
    _systems.clear();
    g_current = before == this ? _previousCurrent : before;
}

// --- objects ----------------------------------------------------------------------

GameObject* World::CreateGameObject(std::string name, Transform* parent) {
    Scene* scene = parent ? parent->gameObject().scene() : _active.get();
    auto go = std::unique_ptr<GameObject>(new GameObject(*this, scene, std::move(name)));
    GameObject* raw = go.get();
    scene->_objects.push_back(std::move(go));
    // Keeps the local pose. Parenting comes before RefreshActive because being active in the
    // hierarchy depends on the ancestors.
    if (parent) raw->transform().SetParent(parent, false);
    raw->RefreshActive(true);
    return raw;
}

// Queues the target for FlushDestroys. The due time is on the scaled clock: a delay of 2 at time
// 10 falls due at 12, which takes 4 real seconds at time scale 0.5. Without a delay the target is
// flagged as being destroyed at once, though it lives until the flush.
void World::Destroy(Object* target, float delay) {
    if (!target) return;
    if (dynamic_cast<Transform*>(target)) {
        Log::Error("A Transform cannot be destroyed; destroy its GameObject instead");
        return;
    }
    if (delay <= 0.0f) target->_destroying = true;
    _destroys.push_back({target->handle(), _time.time + std::max(0.0f, delay)});
}

// Runs the destroy hooks and frees the memory before returning, so raw pointers to the target, or
// to children destroyed with it, must not be used afterwards. A Transform is ignored without a
// message.
void World::DestroyImmediate(Object* target) {
    if (!target) return;
    if (auto* go = dynamic_cast<GameObject*>(target)) {
        DoDestroy(*go);
    } else if (auto* c = dynamic_cast<Component*>(target)) {
        if (dynamic_cast<Transform*>(c)) return;
        DoDestroy(*c);
    }
    // Release the memory of what was destroyed.
    for (Scene* s : {_active.get(), _persistent.get()})
        std::erase_if(s->_objects, [](const std::unique_ptr<GameObject>& g) { return g->_dead; });
}

void World::DoDestroy(Component& c) {
    GameObject& go = c.gameObject();
    ++_componentsVersion;
    c._destroying = true;
    bool wasRunning = c._running;
    if (wasRunning) {
        // With _enabled cleared, ComponentRunningChanged finds that the component should stop: it
        // leaves the running list, loses its routines and gets OnDisable, all ahead of OnDestroy.
        c._enabled = false;
        ComponentRunningChanged(c);
    }
    // Covers components that were not running, and routines that OnDisable may have started.
    c.StopAllRoutines();
    if (c._awoken) c.OnDestroy();
    auto& list = go._components;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) list.erase(it);  // deletes c; its handle reads dead from here on
}

// Takes a whole hierarchy down in separate passes. The GameObjects stay allocated in their scene
// until the caller erases the entries marked _dead, so the pointers gathered in all hold to the
// end of the function.
void World::DoDestroy(GameObject& root) {
    if (root._dead) return;
    std::vector<GameObject*> all;
    root.CollectHierarchy(all);
    // Descendants that outlive their ancestors step out first, keeping their world pose.
    bool detached = false;
    // Starting at 1 relies on CollectHierarchy listing the root first.
    for (size_t i = 1; i < all.size(); ++i)
        if (all[i]->detachOnParentDestroy && !all[i]->_dead) {
            all[i]->transform().SetParent(nullptr, true);
            detached = true;
        }
    if (detached) {
        // Detached objects took their own children along, so the old list would still destroy
        // them; it is gathered anew.
        all.clear();
        root.CollectHierarchy(all);
    }
    ++_componentsVersion;
    for (auto* go : all) go->_destroying = true;
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->ObjectDestroyed(*this, root);
    // Disable everything first, then OnDestroy, so destroy hooks see a quiet subtree.
    for (auto* go : all) {
        // By index, since a hook that adds a component could reallocate the vector.
        for (size_t i = 0; i < go->_components.size(); ++i) {
            Component* c = go->_components[i].get();
            c->_destroying = true;
            if (c->_running) {
                // Does the stopping half of ComponentRunningChanged directly, leaving _enabled as
                // it was. The slot becomes a null with hook byte 0, which no pass calls.
                c->_running = false;
                if (c->_runIndex < _runningList.size() && _runningList[c->_runIndex] == c) {
                    _runningList[c->_runIndex] = nullptr;
                    _runningHooks[c->_runIndex] = 0;
                    ++_runningHoles;
                }
                c->_runIndex = static_cast<size_t>(-1);
                c->StopAllRoutines();
                c->OnDisable();
            }
        }
    }
    for (auto* go : all)
        for (size_t i = 0; i < go->_components.size(); ++i) {
            Component* c = go->_components[i].get();
            c->StopAllRoutines();
            if (c->_awoken && !dynamic_cast<Transform*>(c)) c->OnDestroy();
        }
    if (auto* p = root.transform().parent()) std::erase(p->_children, &root.transform());
    root.transform()._parent = nullptr;
    // Children first, so no transform outlives its parent's bookkeeping.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        GameObject* go = *it;
        go->_dead = true;
        go->MarkDead();
        // Components die now; the object's memory goes when its scene compacts.
        while (go->_components.size() > 1) go->_components.pop_back();
        go->_transform->_children.clear();
        go->_transform->MarkDead();
    }
}

void World::FlushDestroys() {
    if (_destroys.empty()) return;
    // Destroys asked for during destroy hooks run in the same flush.
    for (int round = 0; round < 8 && !_destroys.empty(); ++round) {
        std::vector<PendingDestroy> due, later;
        // The tolerance absorbs rounding in the summed clock.
        for (auto& d : _destroys) (d.at <= _time.time + 1e-9 ? due : later).push_back(d);
        // Put back before any hook runs, so destroys requested by hooks are appended here and seen
        // by the next round. After eight rounds the remainder waits for the next flush.
        _destroys = std::move(later);
        if (due.empty()) break;
        for (auto& d : due) {
            // Skips a target queued twice or already destroyed with its parent.
            if (!IsAlive(d.target)) continue;
            Object* o = d.target->target;
            if (auto* go = dynamic_cast<GameObject*>(o)) {
                DoDestroy(*go);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                DoDestroy(*c);
            }
        }
    }
    for (Scene* s : {_active.get(), _persistent.get()})
        std::erase_if(s->_objects, [](const std::unique_ptr<GameObject>& g) { return g->_dead; });
}

// Moves the whole hierarchy to the persistent scene. Only the owning pointers change lists, so the
// objects keep their addresses.
void World::DontDestroyOnLoad(GameObject* go) {
    if (!go) return;
    GameObject* root = &go->transform().root()->gameObject();
    if (root != go) Log::Warning("DontDestroyOnLoad applies to root objects; moving the root of {0}", go->name);
    if (root->_scene == _persistent.get()) return;
    std::vector<GameObject*> all;
    root->CollectHierarchy(all);
    // Bound once to the old scene's list; the loop changes root->_scene, which could not be used
    // to find it again.
    auto& from = root->_scene->_objects;
    for (auto* g : all) {
        auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == g; });
        if (it == from.end()) continue;
        _persistent->_objects.push_back(std::move(*it));
        from.erase(it);
        g->_scene = _persistent.get();
    }
}

void World::ForEachObject(const std::function<void(GameObject&)>& fn) {
    for (Scene* s : {_active.get(), _persistent.get()}) {
        // Index loop: fn may create objects.
        for (size_t i = 0; i < s->_objects.size(); ++i) {
            GameObject* g = s->_objects[i].get();
            if (!g->_dead) fn(*g);
        }
    }
}

GameObject* World::Find(std::string_view name) {
    GameObject* found = nullptr;
    ForEachObject([&](GameObject& g) {
        // ForEachObject has no early exit, so the first match is kept and later ones are passed
        // over. The active scene is walked first and wins.
        if (!found && g.activeInHierarchy() && g.name == name) found = &g;
    });
    return found;
}

// Matches the first name against the roots and hands the rest to Transform::Find:
// "Canvas/Coins/Text" looks for a root Canvas, then for "Coins/Text" below it. If that fails, the
// next root of the same name is tried. Passing a scene limits the search to it.
GameObject* World::FindByPath(std::string_view path, Scene* scene) {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (Scene* s : {scene ? scene : _active.get(), scene ? nullptr : _persistent.get()}) {
        if (!s) continue;
        for (auto* r : s->GetRootGameObjects()) {
            if (r->name != head || r->IsDestroying()) continue;
            if (slash == std::string_view::npos) return r;
            if (auto* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
        }
    }
    return nullptr;
}

// --- lifecycle --------------------------------------------------------------------

void World::ComponentRunningChanged(Component& c) {
    GameObject& go = c.gameObject();
    // The one rule for running. Callers may report any change: when the answer stays the same
    // nothing happens, so OnEnable and OnDisable are not repeated.
    bool should = c._enabled && go._activeInHierarchy && c._awoken && !go._dead;
    if (should == c._running) return;
    ++_componentsVersion;
    c._running = should;
    if (should) {
        constexpr uint8_t all = Component::kFixedHook | Component::kUpdateHook | Component::kLateHook;
        const uint8_t hooks = static_cast<uint8_t>(all & ~c._unusedHooks);
        // A component without frame hooks gets no list entry, yet still receives Start and
        // OnEnable.
        if (c._frameHooks && hooks != 0) {
            c._runIndex = _runningList.size();
            _runningList.push_back(&c);
            // Passes ignore an entry without the started bit, so no frame hook comes before Start.
            // A component enabled again after its Start gets the bit right away.
            _runningHooks.push_back(static_cast<uint8_t>((c._started ? kStartedEntry : 0) | hooks));
        }
        // _pendingStart prevents a second queue entry when a component is toggled before its
        // Start.
        if (!c._started && !c._pendingStart) {
            c._pendingStart = true;
            _pendingStarts.push_back(c.handle());
        }
        c.OnEnable();
    } else {
        if (c._runIndex < _runningList.size() && _runningList[c._runIndex] == &c) {
            _runningList[c._runIndex] = nullptr;
            _runningHooks[c._runIndex] = 0;
            ++_runningHoles;
        }
        // The largest size_t fails every test against the list size, so it stands for having no
        // entry.
        c._runIndex = static_cast<size_t>(-1);
        c.StopAllRoutines();
        c.OnDisable();
    }
}

void World::RunStarts() {
    // Components that become running during a Start run theirs in the same pass.
    for (int round = 0; round < 64 && !_pendingStarts.empty(); ++round) {
        // Taken out whole, so components enabled by a Start queue up for the next round. Beyond 64
        // rounds they wait for the next call.
        auto batch = std::move(_pendingStarts);
        _pendingStarts.clear();
        for (auto& h : batch) {
            if (!IsAlive(h)) continue;
            auto* c = static_cast<Component*>(h->target);
            // Cleared even when Start is not due, so a component disabled meanwhile can queue
            // again once it runs.
            c->_pendingStart = false;
            if (c->_running && !c->_started) {
                c->_started = true;
                if (c->_runIndex < _runningList.size() && _runningList[c->_runIndex] == c)
                    _runningHooks[c->_runIndex] |= kStartedEntry;
                c->Start();
            }
        }
    }
}

void World::HookUnused(Component& c, uint8_t hook) {
    if (c._runIndex >= _runningList.size() || _runningList[c._runIndex] != &c) return;
    uint8_t& hooks = _runningHooks[c._runIndex];
    // An entry with only the started and update bits keeps just started when update goes, and
    // becomes a hole. The component still counts as running, so disabling it later still calls
    // OnDisable.
    hooks = static_cast<uint8_t>(hooks & ~hook);
    // With no hook left, no pass has a reason to look at it: most of a player's parts end
    // so after their first frame, and the passes would walk past them every frame after.
    if ((hooks & ~kStartedEntry) == 0) {
        _runningList[c._runIndex] = nullptr;
        hooks = 0;
        ++_runningHoles;
        c._runIndex = static_cast<size_t>(-1);
    }
}

// Slides live entries down in order: [A, null, B] becomes [A, B], and B's _runIndex goes from 2 to
// 1. Must not run inside a hook pass, whose index would then skip entries.
void World::CompactRunning() {
    if (_runningHoles == 0) return;
    size_t w = 0;
    for (size_t r = 0; r < _runningList.size(); ++r) {
        Component* c = _runningList[r];
        if (!c) continue;
        c->_runIndex = w;
        _runningHooks[w] = _runningHooks[r];
        _runningList[w++] = c;
    }
    _runningList.resize(w);
    _runningHooks.resize(w);
    _runningHoles = 0;
}

// --- routines ---------------------------------------------------------------------

std::shared_ptr<RoutineState> World::StartRoutine(Component& owner, Routine routine) {
    auto state = std::make_shared<RoutineState>();
    state->id = _nextRoutineId++;
    state->world = this;
    state->owner = &owner;
    state->ownerHandle = owner.handle();
    auto h = routine.release();
    // The promise points back with a raw pointer, so the state has to outlive the coroutine.
    h.promise().state = state.get();
    state->root = h;
    state->current = h;
    _routines.push_back(state);
    state->Resume();  // the first step runs now
    // May already be finished if the routine never waited.
    return state;
}

void World::StopRoutine(RoutineState& state) {
    state.stopped = true;
    state.Destroy();
}

// Finished routines stay listed until the next RunRoutinePass, so the list size would count too
// many.
size_t World::RoutineCount() const {
    size_t n = 0;
    for (auto& r : _routines) n += !r->finished;
    return n;
}

void World::RunFixedStepRoutines() {
    // Raising the id first separates old waits from new ones: when it goes from 4 to 5, a wait
    // registered at 4 resumes, while one registered at 5 during this pass waits for the next step.
    uint64_t pass = ++_passIds[static_cast<int>(WaitKind::FixedStep)];
    auto snapshot = _routines;
    for (auto& r : snapshot)
        if (!r->finished && r->wait == WaitKind::FixedStep && r->registeredPass < pass) r->Resume();
}

void World::RunRoutinePass(bool endOfFrame) {
    // The copy keeps each state alive and the loop valid while resumed routines start others,
    // which are not visited in this pass.
    auto snapshot = _routines;
    const uint64_t frame = _time.frameCount;
    if (endOfFrame) {
        uint64_t pass = ++_passIds[static_cast<int>(WaitKind::EndOfFrame)];
        for (auto& r : snapshot)
            if (!r->finished && r->wait == WaitKind::EndOfFrame && r->registeredPass < pass) r->Resume();
    } else {
        constexpr double eps = 1e-6;
        for (auto& r : snapshot) {
            // A wait begun in this frame lasts at least until the next, even one of zero seconds.
            if (r->finished || r->registeredFrame >= frame) continue;
            switch (r->wait) {
                case WaitKind::NextFrame: r->Resume(); break;
                case WaitKind::Seconds:
                    // Scaled time, so these waits stand still at time scale 0, unlike RealSeconds.
                    // The tolerance keeps rounding from costing an extra frame.
                    if (_time.time + eps >= r->resumeAt) r->Resume();
                    break;
                case WaitKind::RealSeconds:
                    if (_time.unscaledTime + eps >= r->resumeAt) r->Resume();
                    break;
                case WaitKind::Until:
                    if (r->until && r->until()) r->Resume();
                    break;
                // Fixed-step and end-of-frame waits have passes of their own.
                default: break;
            }
        }
    }
    std::erase_if(_routines, [](const std::shared_ptr<RoutineState>& r) { return r->finished; });
}

// --- frame loop -------------------------------------------------------------------

namespace {
// How far ahead a hook pass asks for the components it is about to call.
constexpr size_t kHookPrefetch = 6;
}  // namespace

// With hundreds of players, most components a pass calls are out of the cache; asking for
// one a few calls ahead lets its memory come in while the ones before it run.
void World::PrefetchHook(size_t i, uint8_t hook) const {
    // The index may run past the end of the list. The hook byte is tested first, so components
    // this pass will not call are not fetched.
    if (i < _runningList.size() && (_runningHooks[i] & hook) == hook) __builtin_prefetch(_runningList[i]);
}

void World::Frame(double dt) {
    g_current = this;
    // An unusable dt still runs a full frame, with no time passing.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    _time.frameCount++;
    _time.unscaledDeltaTime = static_cast<float>(dt);
    _time.unscaledTime += dt;
    // The cap applies before the scale, and only to scaled time: with dt 0.5, a cap of 0.1 and
    // scale 2, the game clock gains 0.2 and the unscaled clock 0.5.
    const double scaled = std::min(dt, static_cast<double>(_time.maximumDeltaTime)) * _time.timeScale;
    _time.deltaTime = static_cast<float>(scaled);
    _time.time += scaled;

    // By index: a system may be added while the systems run (an audio source enabled by an
    // input callback or a click); it joins the rest of that pass.
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->PlatformEvents(*this);
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->Input(*this);
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->NetworkReceive(*this);

    // Before the fixed steps, so newly running components already get FixedUpdate in this frame.
    RunStarts();
    _fixedAccumulator += scaled;
    const double step = _time.fixedDeltaTime;
    // Whole steps are taken and the rest is carried over: 0.05 at a step of 0.02 gives two steps
    // and leaves 0.01. The tolerance accepts a sum just short of a step, which can leave a tiny
    // negative rest, reset after the loop. A zero step would never end, hence the first test.
    while (step > 0 && _fixedAccumulator + 1e-7 >= step) {
        _fixedAccumulator -= step;
        _time.fixedTime += step;
        _time.inFixedStep = true;
        constexpr uint8_t fixed = kStartedEntry | Component::kFixedHook;
        for (size_t i = 0; i < _runningList.size(); ++i) {
            PrefetchHook(i + kHookPrefetch, fixed);
            if ((_runningHooks[i] & fixed) == fixed) _runningList[i]->FixedUpdate();
        }
        for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->PhysicsStep(*this, static_cast<float>(step));
        RunFixedStepRoutines();
        _time.inFixedStep = false;
    }
    if (_fixedAccumulator < 0) _fixedAccumulator = 0;

    RunStarts();
    constexpr uint8_t update = kStartedEntry | Component::kUpdateHook;
    // The count is taken once, so components that start running during the pass wait for the next
    // one. Holes are only closed at the end of the frame, so the list does not shrink meanwhile.
    for (size_t i = 0, n = _runningList.size(); i < n; ++i) {
        PrefetchHook(i + kHookPrefetch, update);
        if ((_runningHooks[i] & update) == update) _runningList[i]->Update();
    }
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->AfterUpdate(*this);
    RunRoutinePass(false);
    constexpr uint8_t late = kStartedEntry | Component::kLateHook;
    for (size_t i = 0, n = _runningList.size(); i < n; ++i) {
        PrefetchHook(i + kHookPrefetch, late);
        if ((_runningHooks[i] & late) == late) _runningList[i]->LateUpdate();
    }
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->NetworkSend(*this);
    for (size_t si = 0; si < _systems.size(); ++si) _systems[si]->Render(*this);
    RunRoutinePass(true);
    FlushDestroys();
    ProcessSceneLoad();
    // After the destroys, so the holes they leave are closed as well.
    CompactRunning();
}

void World::Step(int frames, double dt) {
    for (int i = 0; i < frames; ++i) Frame(dt);
}

void World::DestroySceneObjects(Scene& scene) {
    for (auto* root : scene.GetRootGameObjects()) DoDestroy(*root);
    std::erase_if(scene._objects, [](const std::unique_ptr<GameObject>& g) { return g->_dead; });
}

// --- time and scene manager access ----------------------------------------------------

TimeState& Time::state() { return World::Require().time(); }
// Inside a fixed step this is the step length, so the same movement code works in FixedUpdate and
// Update.
float Time::deltaTime() {
    auto& t = state();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::unscaledDeltaTime() { return state().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return state().fixedDeltaTime; }
// Several steps in one frame each see their own time, since fixedTime advances per step while time
// has already moved by the whole frame.
float Time::time() {
    auto& t = state();
    return static_cast<float>(t.inFixedStep ? t.fixedTime : t.time);
}
float Time::unscaledTime() { return static_cast<float>(state().unscaledTime); }
float Time::timeSinceLevelLoad() {
    auto& t = state();
    // Subtracted as doubles and narrowed last, which keeps small differences exact late in a long
    // run.
    return static_cast<float>(t.time - t.levelLoadTime);
}
uint64_t Time::frameCount() { return state().frameCount; }
float Time::timeScale() { return state().timeScale; }
// Negative scales become 0 and non-finite ones 1.
void Time::SetTimeScale(float scale) { state().timeScale = std::isfinite(scale) ? std::max(0.0f, scale) : 1.0f; }
void Time::SetFixedDeltaTime(float step) {
    // Other values are ignored and the old step stays. The lower bound limits the work per frame:
    // at 0.0001, a frame of 0.1 would take 1000 steps.
    if (std::isfinite(step) && step > 0.0001f) state().fixedDeltaTime = step;
}

}  // namespace brisko
