/*
 * Connects a component to its object, its world and the routines it owns. State changes are
 * recorded here and then passed to the world, which does the scheduling. _routines shares
 * ownership of unfinished routines, so they can be stopped together or destroyed with the
 * component.
 */
#include "engine/core/Component.h"

#include "engine/core/ComponentPool.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace brisko {

void* Component::operator new(std::size_t size) { return component_pool::Allocate(size); }

// The size must match the one allocated, because it selects the pool's size class; the virtual
// destructor makes delete pass the full derived size.
void Component::operator delete(void* p, std::size_t size) noexcept { component_pool::Release(p, size); }

Component::~Component() {
    for (auto& r : _routines)
        if (r && !r->finished) r->Destroy();
}

World& Component::world() const { return _gameObject->world(); }

void Component::HookUnused(uint8_t hook) {
    _unusedHooks |= hook;
    world().HookUnused(*this, hook);
}
const std::string& Component::name() const { return _gameObject->name; }
const std::string& Component::tag() const { return _gameObject->tag; }
bool Component::CompareTag(std::string_view t) const { return _gameObject->tag == t; }

void Component::SetEnabled(bool value) {
    if (_enabled == value) return;
    _enabled = value;
    // Before the component has an object, only the flag changes.
    if (_gameObject) _gameObject->world().ComponentRunningChanged(*this);
}

std::string Component::TypeName() const {
    auto* t = ComponentRegistry::Get().FindFor(*this);
    return t ? t->name : std::string();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!routine.valid()) return {};
    if (!_running) {
        Log::Warning("Routine not started: {0} on {1} is not active", TypeName(), name());
        return {};
    }
    std::erase_if(_routines, [](const std::shared_ptr<RoutineState>& r) { return !r || r->finished; });
    auto state = world().StartRoutine(*this, std::move(routine));
    if (!state) return {};
    // The first step has already run, so a routine that ended in it is not kept.
    if (!state->finished) _routines.push_back(state);
    return RoutineHandle(state);
}

void Component::StopRoutine(const RoutineHandle& handle) {
    // A handle to another component's routine is ignored.
    if (auto s = handle.lock(); s && s->owner == this) world().StopRoutine(*s);
}

void Component::StopAllRoutines() {
    // The list is moved out first, so the loop stays valid if stopping a routine changes
    // _routines.
    auto list = std::move(_routines);
    _routines.clear();
    for (auto& r : list)
        if (r && !r->finished) world().StopRoutine(*r);
}

}  // namespace brisko
