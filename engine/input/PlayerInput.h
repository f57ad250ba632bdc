// The player-input component: an action asset read from a document file, one current
// map whose actions run while the component does, and the scene's wiring of each
// action to listeners. Every phase (started, performed, canceled) of an action reaches
// its listeners; they test the phase themselves.
//
//   {"type": "PlayerInput", "actions": "input/CharacterControls.json",
//    "defaultActionMap": "Player",
//    "actionEvents": [{"action": "Player/Move", "calls": [{"target": "Character",
//        "component": "RobloxController", "method": "OnMove", "dynamic": true}]}]}
//
// Control schemes: on enable the component takes defaultControlScheme, or else the first
// scheme whose required devices are present, and masks the asset's bindings to its
// group. When a device of another scheme is used it switches to that scheme, unless
// neverAutoSwitchControlSchemes is set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"
#include "engine/input/InputActions.h"

namespace brisko {

class PlayerInput : public Component {
public:
    /// One action's listeners, wired in the scene.
    struct ActionEvent {
        std::string action;  // "Map/Action", an action id, or a bare name for every map's action of that name
        Event<CallbackContext> calls;
        void Fields(FieldVisitor& v) {
            v("action", action);
            v("calls", calls);
        }
    };

    /// Document file, relative to the assets folder (or absolute).
    std::string actionsFile;
    std::string defaultActionMap;
    std::string defaultControlScheme;
    bool neverAutoSwitchControlSchemes = false;
    std::vector<ActionEvent> actionEvents;

    /// Raised for every phase of every action of the current map (before the wired calls).
    Event<CallbackContext> onActionTriggered;
    /// Raised with the scheme's name when the control scheme changes.
    Event<std::string> onControlsChanged;

    void Fields(FieldVisitor& v) override;

    InputActionAsset* actions() const { return _asset.get(); }
    /// Replaces the asset (code and tests); the current map starts over.
    void SetActions(std::unique_ptr<InputActionAsset> asset);
    InputActionMap* currentActionMap() const { return _current; }
    /// Switches by name; an unknown name is logged and changes nothing.
    void SwitchCurrentActionMap(const std::string& mapName);
    const std::string& currentControlScheme() const { return _scheme; }
    /// False (logged) for an unknown scheme.
    bool SwitchCurrentControlScheme(const std::string& schemeName);
    /// Whether the current map runs.
    bool inputIsActive() const { return _current && _current->enabled(); }
    void ActivateInput();
    void DeactivateInput();
    /// An action of the asset by name ("Move", "Player/Move") or id.
    InputAction* FindAction(const std::string& nameOrId) const;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void LoadAsset();
    void Hook();
    void Dispatch(const CallbackContext& ctx);
    bool Names(const std::string& ref, const InputAction& action) const;
    void ChooseScheme();
    void DeviceActuated(int deviceId);

    std::unique_ptr<InputActionAsset> _asset;
    InputActionMap* _current = nullptr;
    std::string _scheme;
    /// Per asset action (asset order): the actionEvents that name it.
    std::vector<std::pair<InputAction*, std::vector<size_t>>> _routes;
    ListenerId _deviceListener = 0;
    bool _loaded = false;
};

/// Registers the input layer's scene components (PlayerInput).
void RegisterInputTypes();

}  // namespace brisko
