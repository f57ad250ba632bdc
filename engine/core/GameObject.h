// A scene object: a name, a tag, a layer, an active flag, one Transform and its components.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace brisko {

class Component;
class Transform;
class Scene;
class World;

class GameObject : public Object {
public:
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    /// When an ancestor is destroyed, this object is first moved to the scene root and
    /// lives on (a character riding a platform that is removed).
    bool detachOnParentDestroy = false;

    Transform& transform() const { return *_transform; }
    World& world() const { return *_world; }
    Scene* scene() const { return _scene; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool value);
    bool CompareTag(std::string_view t) const { return tag == t; }

    /// Creates the component; Awake and OnEnable run at once when the object is active.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    /// Adds an already built component (the scene loader's path): Awake waits for Activate.
    Component* AttachInactive(std::unique_ptr<Component> c);

    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

private:
    friend class World;
    friend class SceneBuilder;
    friend class Scene;
    friend class Transform;
    friend class Component;
    GameObject(World& world, Scene* scene, std::string name);
    void Attach(std::unique_ptr<Component> c);
    void RefreshActive(bool activating);
    void CollectHierarchy(std::vector<GameObject*>& out) const;
    size_t ChildCount() const;
    GameObject& Child(size_t i) const;
    GameObject* Parent() const;

    World* _world = nullptr;
    Scene* _scene = nullptr;
    Transform* _transform = nullptr;
    bool _activeSelf = true;
    bool _activeInHierarchy = true;
    bool _everActive = false;
    bool _buildingDormant = false;  // set while a loader builds it
    bool _dead = false;
    std::vector<std::unique_ptr<Component>> _components;
};

}  // namespace brisko

namespace brisko {

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (size_t i = 0, n = ChildCount(); i < n; ++i)
        if (auto* t = Child(i).GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<GameObject*> all;
    CollectHierarchy(all);
    std::vector<T*> out;
    for (auto* go : all) {
        if (!includeInactive && !go->_activeInHierarchy) continue;
        for (auto* t : go->GetComponents<T>()) out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* go = this; go; go = go->Parent())
        if (auto* c = go->GetComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::GetComponent() const { return _gameObject->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return _gameObject->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const { return _gameObject->GetComponentInParent<T>(); }

}  // namespace brisko
