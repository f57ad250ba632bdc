// Ordered listener lists. Invoking calls persistent (scene-wired) calls first, then
// listeners added in code, in the order added; a listener whose owner is destroyed is
// skipped, and adding or removing listeners during an invoke is safe.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <typeindex>
#include <vector>

#include "engine/core/Object.h"

namespace brisko {

class Component;

/// A scene-wired call: a component's public operation by name, with a fixed argument or
/// the event's own argument.
struct PersistentCall {
    Ref<Component> target;
    std::string method;
    /// Calls the bound operation; arg points at the event's argument (or null).
    std::function<void(Component&, const void* eventArg)> invoke;
    bool dynamic = false;
    std::string argText;  // the fixed argument as JSON text, for writing back
};

class EventBase {
public:
    virtual ~EventBase() = default;
    /// Argument type the event passes to dynamic calls: void for none, a tuple for several.
    virtual std::type_index ArgType() const = 0;
    void AddPersistentCall(PersistentCall call) { _persistent.push_back(std::move(call)); }
    void ClearPersistentCalls() { _persistent.clear(); }
    size_t PersistentCallCount() const { return _persistent.size(); }
    const std::vector<PersistentCall>& PersistentCalls() const { return _persistent; }

protected:
    void InvokePersistent(const void* arg) const;
    std::vector<PersistentCall> _persistent;
};

using ListenerId = uint64_t;

template <class... Args>
class Event : public EventBase {
public:
    using Fn = std::function<void(Args...)>;

    /// Listener tied to an owner: skipped once the owner is destroyed.
    ListenerId AddListener(const Object* owner, Fn fn) {
        auto l = std::make_shared<Listener>();
        l->id = ++_nextId;
        l->owner = owner ? owner->handle() : nullptr;
        l->hasOwner = owner != nullptr;
        l->fn = std::move(fn);
        _listeners.push_back(std::move(l));
        return _listeners.back()->id;
    }
    /// Listener with no owner; lives until removed.
    ListenerId AddListener(Fn fn) { return AddListener(nullptr, std::move(fn)); }

    void RemoveListener(ListenerId id) {
        for (size_t i = 0; i < _listeners.size(); ++i)
            if (_listeners[i]->id == id) {
                _listeners[i]->removed = true;
                _listeners.erase(_listeners.begin() + static_cast<long>(i));
                return;
            }
    }
    /// Removes every listener owned by owner.
    void RemoveListeners(const Object* owner) {
        for (size_t i = 0; i < _listeners.size();) {
            auto& l = _listeners[i];
            if (l->hasOwner && l->owner && l->owner->target == owner) {
                l->removed = true;
                _listeners.erase(_listeners.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
    void RemoveAllListeners() {
        for (auto& l : _listeners) l->removed = true;
        _listeners.clear();
    }
    size_t ListenerCount() const { return _listeners.size(); }

    void Invoke(Args... args) const {
        if constexpr (sizeof...(Args) == 1) {
            InvokeOne(args...);
        } else if constexpr (sizeof...(Args) == 0) {
            InvokePersistent(nullptr);
        } else {
            // Several arguments reach a wired operation packed in a tuple.
            if (!_persistent.empty()) {
                const std::tuple<std::decay_t<Args>...> packed(args...);
                InvokePersistent(&packed);
            }
        }
        if (_listeners.empty()) return;
        if (_listeners.size() == 1) {
            // The usual case, raised every frame by some: one listener, held, no copy made.
            const std::shared_ptr<Listener> l = _listeners.front();
            if (!l->removed && (!l->hasOwner || IsAlive(l->owner))) l->fn(args...);
            return;
        }
        auto snapshot = _listeners;  // safe against changes made by listeners
        for (auto& l : snapshot) {
            if (l->removed) continue;
            if (l->hasOwner && !IsAlive(l->owner)) continue;
            l->fn(args...);
        }
    }
    void operator()(Args... args) const { Invoke(args...); }

    std::type_index ArgType() const override {
        if constexpr (sizeof...(Args) == 1) {
            return std::type_index(typeid(std::tuple_element_t<0, std::tuple<std::decay_t<Args>...>>));
        } else if constexpr (sizeof...(Args) == 0) {
            return std::type_index(typeid(void));
        } else {
            return std::type_index(typeid(std::tuple<std::decay_t<Args>...>));
        }
    }

private:
    template <class A>
    void InvokeOne(const A& a) const {
        InvokePersistent(&a);
    }
    struct Listener {
        ListenerId id = 0;
        std::shared_ptr<Object::Handle> owner;
        bool hasOwner = false;
        bool removed = false;
        Fn fn;
    };
    std::vector<std::shared_ptr<Listener>> _listeners;
    ListenerId _nextId = 0;
};

}  // namespace brisko
