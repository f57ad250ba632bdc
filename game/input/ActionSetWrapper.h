// What the game's two action wrappers share: the asset they build from
// their embedded document, the calls they forward to it, and the listener bookkeeping
// behind SetCallbacks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/input/InputActions.h"

namespace brisko {

class ActionSetWrapper {
public:
    virtual ~ActionSetWrapper();
    ActionSetWrapper(const ActionSetWrapper&) = delete;
    ActionSetWrapper& operator=(const ActionSetWrapper&) = delete;

    /// The parsed asset; null after Dispose().
    InputActionAsset* asset() const { return _asset.get(); }
    /// Destroys the asset (its actions stop and are gone) and forgets every listener.
    void Dispose();

    std::optional<InputBinding> bindingMask() const;
    void SetBindingMask(std::optional<InputBinding> mask);
    std::optional<std::vector<InputDevice*>> devices() const;
    void SetDevices(std::optional<std::vector<InputDevice*>> devices);
    const std::vector<InputControlScheme>& controlSchemes() const;
    std::vector<InputBinding> bindings() const;
    bool Contains(const InputAction* action) const;
    /// Every action of the asset, in order.
    std::vector<InputAction*> actions() const;
    void Enable();
    void Disable();
    InputAction* FindAction(std::string_view actionNameOrId, bool throwIfNotFound = false) const;
    int FindBinding(const InputBinding& bindingMask, InputAction*& action) const;

protected:
    /// Parses the document: InputDocumentError when it cannot.
    explicit ActionSetWrapper(std::string_view document);

    using Operation = std::function<void(const CallbackContext&)>;
    struct Subscription {
        InputAction* action;
        int phase;  // 0 started, 1 performed, 2 canceled
        ListenerId id;
    };
    /// Takes the old listener's operations off every action, then puts the new ones on
    /// started, performed and canceled of each action, in order (none: only removes).
    void Rewire(int mapIndex, const std::vector<InputAction*>& actions, const std::vector<Operation>& operations,
                const Object* owner);
    /// The wrapper's map and action references go null.
    virtual void OnDisposed() {}
    /// Index of a scheme by name, looked up once; InputNotFoundError when missing.
    const InputControlScheme& SchemeAt(int& cachedIndex, std::string_view name) const;

    std::unique_ptr<InputActionAsset> _asset;
    std::vector<std::vector<Subscription>> _subscriptions;  // per map
};

}  // namespace brisko
