/*
 * Loads an action asset, listens to all of its actions and passes each callback to a general event
 * and to the configured calls whose reference names the action. Hook resolves those references
 * once per asset, and Dispatch then follows the stored routes. One action map is current at a
 * time; enabling and disabling the component turns it on and off. A control scheme is chosen when
 * input is activated and can later follow the device in use, taking effect as a binding mask on
 * the asset.
 */
#include "engine/input/PlayerInput.h"

#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"

namespace brisko {

void PlayerInput::Fields(FieldVisitor& v) {
    v("actions", actionsFile);
    v("defaultActionMap", defaultActionMap);
    v("defaultControlScheme", defaultControlScheme);
    v("neverAutoSwitchControlSchemes", neverAutoSwitchControlSchemes);
    v("actionEvents", actionEvents);
}

void PlayerInput::Awake() {
    InputSystem::Ensure(world());
    // An asset already handed over through SetActions is kept, and the file is not read.
    if (!_asset) LoadAsset();
}

void PlayerInput::LoadAsset() {
    // Set before the early returns, so an empty file name or a failed load is not tried again by
    // OnEnable.
    _loaded = true;
    if (actionsFile.empty()) return;
    std::filesystem::path file(actionsFile);
    // Relative names are resolved against the world's assets directory; absolute ones are used as
    // they are.
    if (file.is_relative()) file = world().assetsDir() / file;
    try {
        _asset = InputActionAsset::LoadFile(file.string());
    } catch (const InputDocumentError& e) {
        Log::Error("PlayerInput on {0}: {1}", gameObject().name, e.what());
        _asset.reset();
        return;
    }
    Hook();
}

// _current and _routes point into the old asset, so the map is disabled and both are cleared
// before the asset is replaced. The scheme is emptied too, which makes ActivateInput choose one
// from the new asset.
void PlayerInput::SetActions(std::unique_ptr<InputActionAsset> asset) {
    bool wasActive = inputIsActive();
    if (_current) _current->Disable();
    _current = nullptr;
    _routes.clear();
    _asset = std::move(asset);
    _scheme.clear();
    _loaded = true;
    Hook();
    if (wasActive || isActiveAndEnabled()) ActivateInput();
}

static std::string ActionNameOf(std::string_view ref) {
    // "Player/Move[/Keyboard/w,...]": the part before the bracket names the action.
    size_t bracket = ref.find('[');
    return std::string(bracket == std::string_view::npos ? ref : ref.substr(0, bracket));
}

// "Move" matches the action of that name in each map, while "Player/Move" matches only the one
// that FindAction returns. The caller must make sure that _asset is set.
bool PlayerInput::Names(const std::string& ref, const InputAction& action) const {
    std::string name = ActionNameOf(ref);
    // A bare name ("Move") stands for the action of that name in every map.
    if (name.find('/') == std::string::npos && EqualsIgnoreCase(name, action.name())) return true;
    return _asset->FindAction(name) == &action;
}

// Gives each action one entry in _routes, even when no event names it. Routes are indices into
// actionEvents, not pointers, so they survive a reallocation of that vector.
void PlayerInput::Hook() {
    if (!_asset) return;
    for (auto* a : _asset->actions()) {
        std::vector<size_t> routes;
        for (size_t i = 0; i < actionEvents.size(); ++i)
            if (Names(actionEvents[i].action, *a)) routes.push_back(i);
        _routes.push_back({a, std::move(routes)});
        auto fn = [this](const CallbackContext& ctx) { Dispatch(ctx); };
        a->started.AddListener(this, fn);
        a->performed.AddListener(this, fn);
        a->canceled.AddListener(this, fn);
    }
    // A second pass from the side of the events finds references that match no action, which the
    // loop over actions cannot notice.
    for (auto& e : actionEvents) {
        bool any = false;
        for (auto* a : _asset->actions()) any = any || Names(e.action, *a);
        if (!any)
            Log::Error("PlayerInput on {0}: no action \"{1}\" in {2}; its calls are not made", gameObject().name,
                       e.action, _asset->name());
    }
}

// General listeners hear of the callback before the configured calls do. The search can stop at
// the first match because Hook adds each action once.
void PlayerInput::Dispatch(const CallbackContext& ctx) {
    onActionTriggered.Invoke(ctx);
    for (auto& [action, routes] : _routes) {
        if (action != ctx.action) continue;
        for (size_t r : routes)
            if (r < actionEvents.size()) actionEvents[r].calls.Invoke(ctx);
        return;
    }
}

InputAction* PlayerInput::FindAction(const std::string& nameOrId) const {
    return _asset ? _asset->FindAction(nameOrId) : nullptr;
}

void PlayerInput::OnEnable() {
    if (!_loaded && !_asset) LoadAsset();
    auto& input = InputSystem::Ensure(world());
    _deviceListener = input.onDeviceActuated.AddListener(this, [this](int id) { DeviceActuated(id); });
    ActivateInput();
}

// Uses Of instead of Ensure, so disabling never creates an input system and copes with one that is
// already gone.
void PlayerInput::OnDisable() {
    if (auto* input = InputSystem::Of(world())) input->onDeviceActuated.RemoveListener(_deviceListener);
    _deviceListener = 0;
    DeactivateInput();
}

// The asset is freed last, after the raw pointers into it have been dropped.
void PlayerInput::OnDestroy() {
    if (_asset) _asset->Disable();
    _current = nullptr;
    _routes.clear();
    _asset.reset();
}

// The scheme comes first so that its binding mask is in place before the map is enabled. _current
// outlives DeactivateInput, so activating again resumes the map last switched to, not the default
// one.
void PlayerInput::ActivateInput() {
    if (!_asset) return;
    if (_scheme.empty()) ChooseScheme();
    if (!_current) {
        auto maps = _asset->actionMaps();
        if (!defaultActionMap.empty()) {
            _current = _asset->FindActionMap(defaultActionMap);
            if (!_current)
                Log::Error("PlayerInput on {0}: no action map \"{1}\" in {2}", gameObject().name, defaultActionMap,
                           _asset->name());
        }
        // Also reached when the default map was not found: after the error, the first map of the
        // asset is used.
        if (!_current && !maps.empty()) _current = maps.front();
    }
    if (_current) _current->Enable();
}

void PlayerInput::DeactivateInput() {
    if (_current) _current->Disable();
}

// An unknown map name leaves the current map running. While the component is disabled the new map
// is only remembered, and OnEnable starts it through ActivateInput.
void PlayerInput::SwitchCurrentActionMap(const std::string& mapName) {
    if (!_asset) {
        Log::Error("PlayerInput on {0}: no actions to switch to map \"{1}\"", gameObject().name, mapName);
        return;
    }
    InputActionMap* next = _asset->FindActionMap(mapName);
    if (!next) {
        Log::Error("PlayerInput on {0}: no action map \"{1}\" in {2}", gameObject().name, mapName, _asset->name());
        return;
    }
    if (next == _current) return;
    bool active = isActiveAndEnabled();
    if (_current) _current->Disable();
    _current = next;
    if (active) _current->Enable();
}

// An unknown default scheme is logged and the search goes on with the first scheme that the real
// devices satisfy. If none fits, _scheme stays empty and the next ActivateInput tries again.
void PlayerInput::ChooseScheme() {
    auto& schemes = _asset->controlSchemes();
    if (schemes.empty()) return;
    if (!defaultControlScheme.empty()) {
        if (SwitchCurrentControlScheme(defaultControlScheme)) return;
    }
    auto* input = InputSystem::Of(world());
    std::vector<InputDevice*> real;
    if (input)
        for (auto* d : input->devices())
            if (!d->isVirtual()) real.push_back(d);
    for (auto& s : schemes)
        if (s.IsSatisfiedBy(real)) {
            SwitchCurrentControlScheme(s.name);
            return;
        }
}

bool PlayerInput::SwitchCurrentControlScheme(const std::string& schemeName) {
    const InputControlScheme* s = _asset ? _asset->FindControlScheme(schemeName) : nullptr;
    if (!s) {
        Log::Error("PlayerInput on {0}: no control scheme \"{1}\"", gameObject().name, schemeName);
        return false;
    }
    // Choosing the scheme already in use succeeds without raising onControlsChanged.
    if (_scheme == s->name) return true;
    _scheme = s->name;
    // The mask is set before the event, so listeners find the new scheme already in effect.
    _asset->SetBindingMask(InputBinding::MaskByGroup(s->bindingGroup));
    onControlsChanged.Invoke(_scheme);
    return true;
}

// A device that the current scheme supports changes nothing. Otherwise the first scheme that
// supports it and is satisfied takes over, so moving a gamepad stick can end a keyboard scheme.
// Unlike ChooseScheme, this does not filter out virtual devices.
void PlayerInput::DeviceActuated(int deviceId) {
    if (neverAutoSwitchControlSchemes || !_asset || !isActiveAndEnabled()) return;
    auto* input = InputSystem::Of(world());
    InputDevice* d = input ? input->FindDevice(deviceId) : nullptr;
    if (!d) return;
    auto& schemes = _asset->controlSchemes();
    if (const auto* cur = _asset->FindControlScheme(_scheme); cur && cur->SupportsDevice(*d)) return;
    auto devices = input->devices();
    for (auto& s : schemes)
        if (s.SupportsDevice(*d) && s.IsSatisfiedBy(devices)) {
            SwitchCurrentControlScheme(s.name);
            return;
        }
}

// The strings are the names under which the registry knows the type and its methods, so they do
// not follow a rename in C++.
void RegisterInputTypes() {
    ComponentRegistry::Get()
        .Register<PlayerInput>("PlayerInput")
        .Method("SwitchCurrentActionMap", &PlayerInput::SwitchCurrentActionMap)
        .Method("SwitchCurrentControlScheme", &PlayerInput::SwitchCurrentControlScheme)
        .Method("ActivateInput", &PlayerInput::ActivateInput)
        .Method("DeactivateInput", &PlayerInput::DeactivateInput);
}

}  // namespace brisko
