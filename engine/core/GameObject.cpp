/*
 * Builds a scene object around its Transform, attaches components and carries activity down the
 * hierarchy. _activeSelf is the object's own switch, and _activeInHierarchy is the effective state
 * that RefreshActive derives from it and the parent. Components get Awake once, guarded by
 * _awoken, before the world is told that their running state may have changed.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace brisko {

// The Transform is wired by hand as the first component and serves as its own _transform; the
// component list owns it.
GameObject::GameObject(World& world, Scene* scene, std::string n) : name(std::move(n)), _world(&world), _scene(scene) {
    _activeInHierarchy = false;  // woken by RefreshActive once built
    auto t = std::make_unique<Transform>();
    t->_gameObject = this;
    t->_transform = t.get();
    _transform = t.get();
    _components.push_back(std::move(t));
}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool value) {
    if (_activeSelf == value) return;
    _activeSelf = value;
    RefreshActive(value);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->_gameObject = this;
    raw->_transform = _transform;
    _components.push_back(std::move(c));
    _world->ComponentsChanged();
    if (_activeInHierarchy && !raw->_awoken) {
        // Set before the call, so a RefreshActive triggered inside Awake does not wake the
        // component twice.
        raw->_awoken = true;
        raw->Awake();
    }
    _world->ComponentRunningChanged(*raw);
}

// Neither wakes the component nor notifies the world, even on an active object; a later
// RefreshActive does both.
Component* GameObject::AttachInactive(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->_gameObject = this;
    raw->_transform = _transform;
    _components.push_back(std::move(c));
    _world->ComponentsChanged();
    return raw;
}

// Recomputes the state and ignores its argument. A switched-on child of an inactive parent stays
// inactive, and an unchanged result stops the walk here.
void GameObject::RefreshActive(bool) {
    Transform* p = _transform->parent();
    bool should = _activeSelf && (p ? p->gameObject()._activeInHierarchy : true) && !_buildingDormant;
    if (should != _activeInHierarchy) {
        _activeInHierarchy = should;
        if (should) _everActive = true;
        // Index loop: Awake or OnEnable may add components.
        for (size_t i = 0; i < _components.size(); ++i) {
            Component* c = _components[i].get();
            if (should && !c->_awoken) {
                c->_awoken = true;
                c->Awake();
            }
            // Awake may have altered the list, so the slot is checked before c is used again.
            if (i < _components.size() && _components[i].get() == c) _world->ComponentRunningChanged(*c);
            if (_activeInHierarchy != should) return;  // a hook changed our state; that call did the rest
        }
        for (size_t i = 0; i < _transform->childCount(); ++i)
            _transform->GetChild(i)->gameObject().RefreshActive(should);
    }
}

// Parents come before their children, and inactive objects are included.
void GameObject::CollectHierarchy(std::vector<GameObject*>& out) const {
    out.push_back(const_cast<GameObject*>(this));
    for (size_t i = 0; i < _transform->childCount(); ++i) _transform->GetChild(i)->gameObject().CollectHierarchy(out);
}

size_t GameObject::ChildCount() const { return _transform->childCount(); }
GameObject& GameObject::Child(size_t i) const { return _transform->GetChild(i)->gameObject(); }
GameObject* GameObject::Parent() const {
    auto* p = _transform->parent();
    return p ? &p->gameObject() : nullptr;
}

}  // namespace brisko
