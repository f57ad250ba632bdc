// Actions, maps and assets: the action documents of the game, parsed into objects whose
// actions watch their bound controls and report phases through started / performed /
// canceled notifications.
//
// Phases, as the notifications see them:
//   value        leaves rest: started then performed; every change: performed;
//                back to rest: canceled (with a zero value).
//   button       pressed: started (and performed once the press point 0.5 is reached);
//                released: canceled.
//   pass-through every change: performed (never started); canceled only when disabled.
//   "Press"              interaction: press: started, performed; release: canceled.
//   "Press(behavior=1)"  press: started; release: performed.
//   "Press(behavior=2)"  press: started, performed; release: performed again.
// An action with an initial state check that is enabled while its controls are already
// actuated reports them in the next input pass; without it, it waits for a change.
// Disabling an action that is in progress cancels it.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/input/Devices.h"
#include "engine/input/InputValue.h"

namespace brisko {

class InputAction;
class InputActionMap;
class InputActionAsset;
class InputSystem;
namespace detail {
class MapRuntime;
}

enum class InputActionType { Value, Button, PassThrough };
enum class InputActionPhase { Disabled, Waiting, Started, Performed, Canceled };
const char* ToString(InputActionPhase phase);
const char* ToString(InputActionType type);

/// A map or action name (or id) that is not there: the lookup's not-found error.
struct InputNotFoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// An action document that cannot be read (bad JSON, a member of the wrong kind).
struct InputDocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What an action's notification receives.
struct CallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    InputValue value;
    /// Unscaled time of the input pass, and of the pass in which the action started.
    double time = 0;
    double startTime = 0;
    /// The control that drove the action, "/Keyboard/w" (empty when none).
    std::string control;

    /// float reads a scalar, or the length of a vector; Vector2 reads a vector, or
    /// (scalar, 0).
    template <class T>
    T ReadValue() const {
        if constexpr (std::is_same_v<T, float>) {
            return value.AsFloat();
        } else if constexpr (std::is_same_v<T, Vector2>) {
            return value.AsVector2();
        } else if constexpr (std::is_same_v<T, bool>) {
            return value.Actuation() >= kDefaultPressPoint;
        } else {
            static_assert(sizeof(T) == 0, "ReadValue reads float, Vector2 or bool");
        }
    }
    bool ReadValueAsButton() const { return ReadValue<bool>(); }
    bool started() const { return phase == InputActionPhase::Started; }
    bool performed() const { return phase == InputActionPhase::Performed; }
    bool canceled() const { return phase == InputActionPhase::Canceled; }
};

/// One binding of a document. A mask is a binding whose non-empty members must match.
struct InputBinding {
    std::string name;
    std::string id;
    std::string path;          // "<Keyboard>/w", or a composite "2DVector(mode=1)"
    std::string interactions;  // "Press(behavior=2)"
    std::string processors;    // "InvertVector2(invertX=false),ScaleVector2(x=0.05,y=0.05)"
    std::string groups;        // "KeyboardMouse;Gamepad"
    std::string action;        // the action's name (or id) in its map
    bool isComposite = false;
    bool isPartOfComposite = false;

    static InputBinding MaskByGroup(std::string_view group);
    /// Several groups separated by ';': a binding in any of them matches.
    static InputBinding MaskByGroups(std::string_view groups);
    /// Mask semantics: every non-empty member of mask matches this binding (groups:
    /// the binding is in one of the mask's groups). A binding in no group and a
    /// composite's head are never hidden by a mask that only names groups.
    bool Matches(const InputBinding& mask) const;
    std::vector<std::string> GroupList() const;
};

struct InputControlScheme {
    struct DeviceRequirement {
        std::string controlPath;  // "<Keyboard>"
        bool isOptional = false;
        bool isOR = false;
    };
    std::string name;
    std::string bindingGroup;
    std::vector<DeviceRequirement> deviceRequirements;

    /// Whether a device of that kind is listed (required or optional).
    bool SupportsDevice(const InputDevice& device) const;
    /// Whether every required device is among devices.
    bool IsSatisfiedBy(const std::vector<InputDevice*>& devices) const;
};

class InputAction {
public:
    using CallbackContext = brisko::CallbackContext;

    const std::string& name() const { return _name; }
    const std::string& id() const { return _id; }
    InputActionType type() const { return _type; }
    const std::string& expectedControlType() const { return _expectedControlType; }
    const std::string& processors() const { return _processors; }
    const std::string& interactions() const { return _interactions; }
    bool wantsInitialStateCheck() const { return _initialStateCheck; }
    InputActionMap* actionMap() const { return _map; }
    /// The bindings of this action, in document order (composite heads and parts included).
    std::vector<const InputBinding*> bindings() const;
    /// "Map/Action".
    std::string ToString() const;

    bool enabled() const { return _enabled; }
    void Enable();
    void Disable();

    InputActionPhase phase() const { return _enabled ? _phase : InputActionPhase::Disabled; }
    InputValue value() const { return _value; }
    template <class T>
    T ReadValue() const {
        CallbackContext c;
        c.value = _value;
        return c.ReadValue<T>();
    }
    /// The action's controls are actuated at least to the press point.
    bool IsPressed() const;
    /// Edges of the last input pass.
    bool WasPressedThisFrame() const;
    bool WasReleasedThisFrame() const;
    bool WasPerformedThisFrame() const;
    bool triggered() const { return WasPerformedThisFrame(); }

    Event<CallbackContext> started;
    Event<CallbackContext> performed;
    Event<CallbackContext> canceled;

    InputAction(const InputAction&) = delete;
    InputAction& operator=(const InputAction&) = delete;

private:
    friend class InputActionMap;
    friend class InputActionAsset;
    friend class detail::MapRuntime;
    InputAction() = default;
    uint64_t CurrentPass() const;

    std::string _name, _id;
    InputActionType _type = InputActionType::Value;
    std::string _expectedControlType, _processors, _interactions;
    bool _initialStateCheck = false;
    InputActionMap* _map = nullptr;
    int _index = 0;

    // Run-time state.
    bool _enabled = false;
    bool _pendingInitialCheck = false;
    InputActionPhase _phase = InputActionPhase::Waiting;
    InputValue _value;
    double _startTime = 0;
    bool _waitingForRelease = false;
    int _drivingTop = -1;
    bool _pressed = false;
    uint64_t _pressedPass = 0, _releasedPass = 0, _performedPass = 0;
};

class InputActionMap {
public:
    ~InputActionMap();
    InputActionMap(const InputActionMap&) = delete;
    InputActionMap& operator=(const InputActionMap&) = delete;

    const std::string& name() const { return _name; }
    const std::string& id() const { return _id; }
    InputActionAsset* asset() const { return _asset; }
    std::vector<InputAction*> actions() const;
    const std::vector<InputBinding>& bindings() const { return _bindings; }

    /// By name (case-insensitive) or id; with throwIfNotFound an InputNotFoundError.
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;

    /// Any of its actions enabled.
    bool enabled() const;
    void Enable();
    void Disable();

    const std::optional<InputBinding>& bindingMask() const { return _bindingMask; }
    void SetBindingMask(std::optional<InputBinding> mask);
    /// Restricts the map to these devices (none: every device).
    std::optional<std::vector<InputDevice*>> devices() const;
    void SetDevices(std::optional<std::vector<InputDevice*>> devices);

private:
    friend class InputAction;
    friend class InputActionAsset;
    friend class detail::MapRuntime;
    InputActionMap() = default;
    detail::MapRuntime& Runtime();
    void BindingsChanged();

    std::string _name, _id;
    InputActionAsset* _asset = nullptr;
    std::vector<std::unique_ptr<InputAction>> _actions;
    std::vector<InputBinding> _bindings;
    std::optional<InputBinding> _bindingMask;
    std::optional<std::vector<int>> _devices;
    std::shared_ptr<detail::MapRuntime> _runtime;
};

class InputActionAsset {
public:
    /// Parses a document; InputDocumentError with the reason when it cannot. Unknown
    /// members are ignored; bindings naming a missing action are dropped with a warning.
    static std::unique_ptr<InputActionAsset> FromJson(std::string_view text);
    static std::unique_ptr<InputActionAsset> FromJson(const nlohmann::json& doc);
    /// Reads a document file; InputDocumentError when it is missing or bad.
    static std::unique_ptr<InputActionAsset> LoadFile(const std::string& path);
    ~InputActionAsset();
    InputActionAsset(const InputActionAsset&) = delete;
    InputActionAsset& operator=(const InputActionAsset&) = delete;

    /// A separate copy with its own state, as read from the same document.
    std::unique_ptr<InputActionAsset> Clone() const;
    nlohmann::json ToJson() const;

    const std::string& name() const { return _name; }
    std::vector<InputActionMap*> actionMaps() const;
    const std::vector<InputControlScheme>& controlSchemes() const { return _schemes; }
    /// Every binding of every map, in order.
    std::vector<InputBinding> bindings() const;
    /// Every action of every map, in order.
    std::vector<InputAction*> actions() const;
    bool Contains(const InputAction* action) const;

    InputActionMap* FindActionMap(std::string_view nameOrId, bool throwIfNotFound = false) const;
    /// "Action", "Map/Action" or an id.
    InputAction* FindAction(std::string_view nameOrId, bool throwIfNotFound = false) const;
    /// Index of a scheme by name (case-insensitive), or -1.
    int FindControlSchemeIndex(std::string_view name) const;
    const InputControlScheme* FindControlScheme(std::string_view name) const;
    /// The first binding matching mask: its index among its action's bindings, with
    /// action set; -1 and null when none matches.
    int FindBinding(const InputBinding& mask, InputAction*& action) const;

    bool enabled() const;
    void Enable();
    void Disable();

    const std::optional<InputBinding>& bindingMask() const { return _bindingMask; }
    void SetBindingMask(std::optional<InputBinding> mask);
    std::optional<std::vector<InputDevice*>> devices() const;
    void SetDevices(std::optional<std::vector<InputDevice*>> devices);

private:
    friend class InputActionMap;
    friend class detail::MapRuntime;
    InputActionAsset() = default;

    std::string _name;
    std::vector<std::unique_ptr<InputActionMap>> _maps;
    std::vector<InputControlScheme> _schemes;
    std::optional<InputBinding> _bindingMask;
    std::optional<std::vector<int>> _devices;
    nlohmann::json _source;
};

}  // namespace brisko
