// Inside the action layer: how a map's bindings are read (processors, composites,
// interactions) and the per-map state that follows control changes of the input pass.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/InputActions.h"
#include "engine/input/InputSystem.h"

namespace brisko::detail {

/// "Name(a=1,b=false)" entries of a processor or interaction list.
struct NamedCall {
    std::string name;
    std::map<std::string, float> params;  // lower-case keys; true = 1, false = 0
    float Get(const char* key, float fallback) const;
    bool Has(const char* key) const { return params.count(key) > 0; }
};
/// Parses "A(x=1),B"; false with error set for a malformed list.
bool ParseCallList(std::string_view text, std::vector<NamedCall>& out, std::string& error);

/// Applies one processor; unknown names leave the value as it is.
InputValue ApplyProcessor(const NamedCall& p, InputValue v);
bool IsKnownProcessor(std::string_view name);

struct Interaction {
    enum class Kind { Press } kind = Kind::Press;
    float pressPoint = kDefaultPressPoint;
    int behavior = 0;  // 0 press only, 1 release only, 2 press and release
};

struct BindingInfo {
    int action = -1;     // index of the bound action in the map, -1: none
    int composite = -1;  // for a part: index of its composite's head
    std::string part;    // lower-case part name ("up", "negative", ...)
    std::string compositeType;  // lower-case: "2dvector", "1daxis"
    int mode = 0;        // 2DVector: 0 digital normalised, 1 digital, 2 analog
    std::optional<ControlPath> path;
    std::vector<NamedCall> processors;
    std::optional<Interaction> interaction;
};

struct ResolvedControl {
    int device = 0;
    int control = 0;
    std::string part;  // sub-control of a vector ("x", "up"), empty for the whole control
};

class MapRuntime : public IInputObserver, public std::enable_shared_from_this<MapRuntime> {
public:
    explicit MapRuntime(InputActionMap& map);
    ~MapRuntime() override;

    void ActionEnabled(InputAction& a);
    void ActionDisabled(InputAction& a);
    /// Masks or devices changed: resolve again before the next read.
    void Invalidate() { _dirty = true; }
    void MapGone();

    void ControlChanged(InputDevice& device, int control) override;
    void DevicesChanged() override { _dirty = true; }
    void PassBegin() override;
    void PassEnd() override;
    void SystemDestroyed() override;

    InputSystem* system() const { return _system; }
    const std::vector<BindingInfo>& info() const { return _info; }

private:
    void Attach();
    void Detach();
    void Resolve();
    void Reevaluate();
    bool BindingActive(size_t index) const;
    bool DeviceAllowed(const InputDevice& d) const;
    /// Current value of a top-level binding (a plain binding or a composite), processed.
    InputValue ReadTop(size_t index, float& actuation, const ResolvedControl*& control) const;
    InputValue ReadControl(const ResolvedControl& c) const;
    /// Evaluates the action from its bindings and advances its phase.
    void Evaluate(InputAction& a, const std::optional<std::pair<int, int>>& trigger);
    void Drive(InputAction& a, InputValue v, const Interaction* interaction, const std::string& control);
    void Fire(InputAction& a, InputActionPhase phase, InputValue v, const std::string& control);

    InputActionMap* _map;
    InputSystem* _system = nullptr;
    std::vector<BindingInfo> _info;
    std::vector<Interaction> _actionInteraction;  // kind Press with behavior -1: none
    std::vector<bool> _actionHasInteraction;
    std::vector<std::vector<NamedCall>> _actionProcessors;
    std::vector<std::vector<size_t>> _tops;       // per action: top-level binding indices
    std::vector<std::vector<size_t>> _parts;      // per binding: part indices (composites)
    std::vector<std::vector<ResolvedControl>> _resolved;  // per binding
    std::vector<bool> _active;                    // per binding, after masks
    std::unordered_map<uint64_t, std::vector<int>> _byControl;  // (device, control) -> actions
    bool _dirty = true;
    bool _reevaluate = false;  // bindings changed under actions in progress
    int _enabledCount = 0;
};

}  // namespace brisko::detail
