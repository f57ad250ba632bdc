// A behaviour attached to a GameObject. It runs only while it is enabled and its object
// is active in the hierarchy.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

namespace brisko {

class GameObject;
class Transform;
class World;
class FieldVisitor;
class Collider;
struct Collision;

class Component : public Object {
public:
    ~Component() override;

    // Components come from a pool of size classes (see ComponentPool.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const { return *_transform; }
    World& world() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);
    /// Enabled, on an object active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const { return _running; }
    bool HasStarted() const { return _started; }

    /// Scene fields: listed once, used for loading, templates and inspection.
    virtual void Fields(FieldVisitor& v) {}
    /// Registered type name ("CoinManager"), or empty for unregistered types.
    std::string TypeName() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    /// Runs the routine's first step at once. Refused (with a warning) while not running.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Lifecycle hooks, called by the world. The frame hooks' own versions do nothing but
    // tell the world so, which then stops calling them: an override never calls them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() { HookUnused(kFixedHook); }
    virtual void Update() { HookUnused(kUpdateHook); }
    virtual void LateUpdate() { HookUnused(kLateHook); }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(Collision& collision) {}
    virtual void OnCollisionExit(Collision& collision) {}

protected:
    /// For a type that has no FixedUpdate, Update or LateUpdate: the frame loop then never
    /// visits it, which matters for the thousands of colliders and renderers of a level.
    /// Call it from the constructor; a type that gains one of those hooks must stop calling it.
    void SkipFrameHooks() { _frameHooks = false; }
    /// A component that will never again need its Update or LateUpdate, for the rest of its
    /// life, enabled or not, leaves that hook: the frame loop stops calling it.
    void LeaveUpdate() { HookUnused(kUpdateHook); }
    void LeaveLateUpdate() { HookUnused(kLateHook); }

private:
    friend class GameObject;
    friend class World;
    friend class SceneBuilder;
    static constexpr uint8_t kFixedHook = 2, kUpdateHook = 4, kLateHook = 8;
    void HookUnused(uint8_t hook);
    uint8_t _unusedHooks = 0;
    GameObject* _gameObject = nullptr;
    Transform* _transform = nullptr;  // its object's, for life: read by every move
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _running = false;
    bool _pendingStart = false;
    bool _frameHooks = true;
    size_t _runIndex = static_cast<size_t>(-1);
    std::vector<std::shared_ptr<RoutineState>> _routines;
};

}  // namespace brisko

#include "engine/core/GameObject.h"
