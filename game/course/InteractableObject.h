// An interaction zone: while the player's character is inside, the status text shows a
// hint, and the zone's key (pressed on the keyboard or passed to Interact) switches it
// between idle and active. Leaving always returns it to idle.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class Collider;

enum class InteractableObjectType { ladder = 0, cannon = 1 };

class InteractableObject : public Component {
public:
    Event<> OnInteraction;
    Event<> OnExit;

    InteractableObjectType InteractableType() const { return _interactableType; }
    bool isActive() const { return _isActive; }
    const std::string& curentText() const { return _curentText; }
    /// Whether the player's character is inside the zone.
    bool playerInside() const { return !_inside.empty(); }

    /// Interact(_key).
    void Interact();
    /// Switches idle and active when key is the zone's key and the player is inside.
    void Interact(const std::string& key);
    /// Back to idle, hint removed; raises OnExit.
    void Deactivate();

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    bool KeyPressedThisFrame() const;

    std::string _key = "E";
    std::string _curentText;
    std::string _interactableText = "Активировать <b><color=red>keyCode</color></b>";
    std::string _activeText = "Отпустить <b><color=red>keyCode</color></b>";
    InteractableObjectType _interactableType = InteractableObjectType::ladder;
    bool _isActive = false;
    std::vector<Ref<Collider>> _inside;
};

}  // namespace brisko
