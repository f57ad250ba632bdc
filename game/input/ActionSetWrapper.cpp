/*
 * Builds an input asset from a document, forwards queries and switches to it, and tracks which
 * listeners were attached to its actions. Forwarded calls go through Need, so they throw once
 * Dispose has dropped the asset, while asset() simply returns null. Rewire keeps one subscription
 * list per map index and relies on that list to detach earlier listeners before attaching new
 * ones.
 */
#include "game/input/ActionSetWrapper.h"

namespace brisko {

ActionSetWrapper::ActionSetWrapper(std::string_view document) : _asset(InputActionAsset::FromJson(document)) {}

ActionSetWrapper::~ActionSetWrapper() = default;

// Order matters: the subscriptions hold raw InputAction pointers and OnDisposed lets the derived
// wrapper drop its own, so both go before the asset is destroyed.
void ActionSetWrapper::Dispose() {
    _subscriptions.clear();
    OnDisposed();
    _asset.reset();
}

static InputActionAsset& Need(const std::unique_ptr<InputActionAsset>& a) {
    if (!a) throw std::logic_error("The action set was disposed");
    return *a;
}

std::optional<InputBinding> ActionSetWrapper::bindingMask() const { return Need(_asset).bindingMask(); }
void ActionSetWrapper::SetBindingMask(std::optional<InputBinding> mask) { Need(_asset).SetBindingMask(std::move(mask)); }
std::optional<std::vector<InputDevice*>> ActionSetWrapper::devices() const { return Need(_asset).devices(); }
void ActionSetWrapper::SetDevices(std::optional<std::vector<InputDevice*>> devices) {
    Need(_asset).SetDevices(std::move(devices));
}
const std::vector<InputControlScheme>& ActionSetWrapper::controlSchemes() const { return Need(_asset).controlSchemes(); }
std::vector<InputBinding> ActionSetWrapper::bindings() const { return Need(_asset).bindings(); }
bool ActionSetWrapper::Contains(const InputAction* action) const { return Need(_asset).Contains(action); }
std::vector<InputAction*> ActionSetWrapper::actions() const { return Need(_asset).actions(); }
void ActionSetWrapper::Enable() { Need(_asset).Enable(); }
void ActionSetWrapper::Disable() { Need(_asset).Disable(); }
InputAction* ActionSetWrapper::FindAction(std::string_view actionNameOrId, bool throwIfNotFound) const {
    return Need(_asset).FindAction(actionNameOrId, throwIfNotFound);
}
int ActionSetWrapper::FindBinding(const InputBinding& mask, InputAction*& action) const {
    return Need(_asset).FindBinding(mask, action);
}

void ActionSetWrapper::Rewire(int mapIndex, const std::vector<InputAction*>& actions,
                              const std::vector<Operation>& operations, const Object* owner) {
    // Called only for its check: a disposed wrapper throws before any action pointer is used.
    Need(_asset);
    // The table grows on demand: mapIndex 2 on an empty table makes three slots, with 0 and 1 left
    // empty.
    if (_subscriptions.size() <= static_cast<size_t>(mapIndex)) _subscriptions.resize(static_cast<size_t>(mapIndex) + 1);
    auto& subscriptions = _subscriptions[static_cast<size_t>(mapIndex)];
    for (auto& s : subscriptions) {
        Event<CallbackContext>& e = s.phase == 0 ? s.action->started : s.phase == 1 ? s.action->performed
                                                                                    : s.action->canceled;
        e.RemoveListener(s.id);
    }
    subscriptions.clear();
    if (operations.empty()) return;
    // Operation i serves action i, and the longer list's extra entries are ignored. Two pairs give
    // six subscriptions, whose ids the next call needs for removal.
    for (size_t i = 0; i < actions.size() && i < operations.size(); ++i) {
        InputAction* a = actions[i];
        subscriptions.push_back({a, 0, a->started.AddListener(owner, operations[i])});
        subscriptions.push_back({a, 1, a->performed.AddListener(owner, operations[i])});
        subscriptions.push_back({a, 2, a->canceled.AddListener(owner, operations[i])});
    }
}

const InputControlScheme& ActionSetWrapper::SchemeAt(int& cachedIndex, std::string_view name) const {
    auto& asset = Need(_asset);
    // -1 means not looked up yet. A found index is reused without looking at name again, so each
    // scheme needs its own cachedIndex.
    if (cachedIndex == -1) cachedIndex = asset.FindControlSchemeIndex(name);
    if (cachedIndex < 0)
        throw InputNotFoundError("Cannot find control scheme '" + std::string(name) + "' in actions '" +
                                 asset.name() + "'");
    return asset.controlSchemes()[static_cast<size_t>(cachedIndex)];
}

}  // namespace brisko
