// Base of everything in a scene, and Ref<T>, the weak handle that reads as null once
// its target is destroyed.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace brisko {

class Object {
public:
    struct Handle {
        Object* target = nullptr;
        bool alive = true;
    };

    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    uint64_t GetInstanceID() const { return _instanceId; }
    const std::shared_ptr<Handle>& handle() const { return _handle; }
    /// True once Destroy has been asked for; the object still exists until the end of the frame.
    bool IsDestroying() const { return _destroying; }

protected:
    friend class World;
    friend class GameObject;
    void MarkDead() { _handle->alive = false; }
    bool _destroying = false;

private:
    std::shared_ptr<Handle> _handle;
    uint64_t _instanceId;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : _handle(p ? static_cast<const Object*>(p)->handle() : nullptr), _ptr(p) {}
    Ref(T& p) : Ref(&p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    Ref(const Ref<U>& o) : _handle(o.handleRaw()), _ptr(o.rawUnchecked()) {}

    T* get() const { return (_handle && _handle->alive) ? _ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void reset() {
        _handle.reset();
        _ptr = nullptr;
    }

    /// Checked downcast or cross-cast; null when the target is not a U.
    template <class U>
    Ref<U> As() const {
        if (auto* p = get()) return Ref<U>(dynamic_cast<U*>(p));
        return {};
    }

    const std::shared_ptr<Object::Handle>& handleRaw() const { return _handle; }
    T* rawUnchecked() const { return _ptr; }

private:
    std::shared_ptr<Object::Handle> _handle;
    T* _ptr = nullptr;
};

/// Whether an object that may be gone is still there (for raw Object pointers held by handle).
inline bool IsAlive(const std::shared_ptr<Object::Handle>& h) { return h && h->alive; }

}  // namespace brisko
