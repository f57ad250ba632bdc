/*
 * Turns an input document in JSON into maps, actions, bindings and control schemes, and answers
 * lookups and state queries on them. FromJson builds the whole asset, throwing on a wrong
 * structure and only warning about a binding that cannot fire. Enabling, disabling and evaluating
 * go through each map's runtime, which is made on first use and stamps actions with the number of
 * the input pass in which something happened. Changes of mask or device list are stored here and
 * merely mark that runtime stale. Lookups by name ignore case, while ids must match exactly.
 */
#include "engine/input/InputActions.h"

#include <fstream>
#include <sstream>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/input/ActionRuntime.h"
#include "engine/input/InputSystem.h"
#include "engine/input/Layouts.h"

namespace brisko {

namespace {
// A binding whose path names a device or a control the input layer does not have never
// fires: say so, naming the path ("<Keyboard>/1": the key is "digit1"). Wildcards and
// usages ("*", "{Submit}", "#(a)") match by other rules and are not checked here.
void WarnUnknownControl(const std::string& path, const std::string& where) {
    if (path.find_first_of("*{#") != std::string::npos) return;
    auto parsed = ControlPath::Parse(path);
    if (!parsed) return;  // reported as not a control path
    // The device is checked before the control, so a misspelt device gives one warning about the
    // device and none about its control.
    if (!InputLayouts::Find(parsed->layout)) {
        Log::Warning("Input document: {0}: path \"{1}\" names no device the input layer knows (<{2}>); the binding "
                     "never fires",
                     where, path, parsed->layout);
        return;
    }
    // A path without a control part names a whole device and has nothing further to look up.
    if (!parsed->control.empty() && !InputLayouts::FindControl(parsed->layout, parsed->control))
        Log::Warning("Input document: {0}: path \"{1}\": <{2}> has no control \"{3}\"; the binding never fires", where,
                     path, parsed->layout, parsed->control);
}
}  // namespace

using nlohmann::json;

const char* ToString(InputActionPhase phase) {
    switch (phase) {
        case InputActionPhase::Disabled: return "Disabled";
        case InputActionPhase::Waiting: return "Waiting";
        case InputActionPhase::Started: return "Started";
        case InputActionPhase::Performed: return "Performed";
        case InputActionPhase::Canceled: return "Canceled";
    }
    return "?";
}

// ToJson writes these names and FromJson accepts the same three as an action's type, so changing
// one here breaks reading back a written document.
const char* ToString(InputActionType type) {
    switch (type) {
        case InputActionType::Value: return "Value";
        case InputActionType::Button: return "Button";
        case InputActionType::PassThrough: return "PassThrough";
    }
    return "?";
}

// --- bindings and schemes -------------------------------------------------------------

static std::vector<std::string> SplitGroups(std::string_view s) {
    // Empty entries and surrounding spaces are dropped: " Keyboard ;;Gamepad" gives "Keyboard" and
    // "Gamepad". An empty string gives an empty list.
    std::vector<std::string> out;
    size_t start = 0;
    // The bound includes s.size() because a trailing ';' leaves start exactly there; substr then
    // returns an empty view, which is dropped. The last round sets start to size + 1 and ends the
    // loop.
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string_view::npos) end = s.size();
        std::string_view g = s.substr(start, end - start);
        while (!g.empty() && g.front() == ' ') g.remove_prefix(1);
        while (!g.empty() && g.back() == ' ') g.remove_suffix(1);
        if (!g.empty()) out.emplace_back(g);
        start = end + 1;
    }
    return out;
}

// Sets the groups and nothing else, since Matches reads every empty field of a mask as "do not
// care". The text is not split here, so "Keyboard;Gamepad" is a valid argument too and means
// either group; MaskByGroups relies on that.
InputBinding InputBinding::MaskByGroup(std::string_view group) {
    InputBinding b;
    b.groups = std::string(group);
    return b;
}

InputBinding InputBinding::MaskByGroups(std::string_view groups) { return MaskByGroup(groups); }

std::vector<std::string> InputBinding::GroupList() const { return SplitGroups(groups); }

// Every field set in the mask has to match, so a default-constructed mask matches any binding.
// Groups are alternatives: a binding in "Gamepad;Touch" passes the mask "touch;Keyboard" because
// one name is shared, and fails "Keyboard".
bool InputBinding::Matches(const InputBinding& mask) const {
    if (!mask.name.empty() && !EqualsIgnoreCase(mask.name, name)) return false;
    if (!mask.id.empty() && mask.id != id) return false;
    if (!mask.path.empty() && !EqualsIgnoreCase(mask.path, path)) return false;
    if (!mask.action.empty() && !EqualsIgnoreCase(mask.action, action)) return false;
    if (!mask.groups.empty()) {
        auto mine = GroupList();
        if (mine.empty() || isComposite) return true;  // ungrouped bindings stay in every scheme
        for (auto& want : SplitGroups(mask.groups))
            for (auto& g : mine)
                if (EqualsIgnoreCase(g, want)) return true;
        return false;
    }
    return true;
}

// One matching requirement is enough, whether or not it is optional or an alternative. A scheme
// without requirements supports no device, though IsSatisfiedBy accepts that same scheme.
bool InputControlScheme::SupportsDevice(const InputDevice& device) const {
    for (auto& r : deviceRequirements) {
        auto p = ControlPath::Parse(r.controlPath);
        if (p && device.IsA(p->layout)) return true;
    }
    return false;
}

bool InputControlScheme::IsSatisfiedBy(const std::vector<InputDevice*>& devices) const {
    // Requirements joined by isOR form alternatives: any one of them is enough.
    bool ok = true;
    // Each round handles the requirements i to j-1 as one group. isOR joins an entry to the one
    // before it: for A, B (isOR), C the groups are {A, B} and {C}, so A or B is needed, and C as
    // well. On the first entry isOR has no effect, because j starts at i + 1.
    for (size_t i = 0; i < deviceRequirements.size();) {
        size_t j = i + 1;
        while (j < deviceRequirements.size() && deviceRequirements[j].isOR) ++j;
        // A group may go unmet only if all its members are optional; one required member makes the
        // group required.
        bool optional = true, found = false;
        for (size_t k = i; k < j; ++k) {
            auto& r = deviceRequirements[k];
            if (!r.isOptional) optional = false;
            // A path that does not parse finds no device. Devices are not used up by a match, so
            // one device can satisfy several groups. The list must not hold null pointers.
            auto p = ControlPath::Parse(r.controlPath);
            for (auto* d : devices)
                if (p && d->IsA(p->layout)) found = true;
        }
        if (!optional && !found) ok = false;
        i = j;
    }
    return ok;
}

// --- actions ----------------------------------------------------------------------------

std::vector<const InputBinding*> InputAction::bindings() const {
    // The pointers lead into the map's own binding list and hold only as long as that list is
    // unchanged. An action without a map has none.
    std::vector<const InputBinding*> out;
    if (!_map) return out;
    // Runtime() creates the runtime if the map has none yet. Its info list is read in parallel
    // with _bindings, entry i describing binding i, so both must keep the same length and order.
    auto& info = _map->Runtime().info();
    for (size_t i = 0; i < _map->_bindings.size(); ++i)
        if (info[i].action == _index) out.push_back(&_map->_bindings[i]);
    return out;
}

// Gives "map/action", a form InputActionAsset::FindAction takes back.
std::string InputAction::ToString() const { return (_map ? _map->name() + "/" : std::string()) + _name; }

// Does nothing for an action already enabled, so enabling a whole map does not reset an action in
// progress.
void InputAction::Enable() {
    if (_enabled || !_map) return;
    _enabled = true;
    _phase = InputActionPhase::Waiting;
    _waitingForRelease = false;
    _pressed = false;
    // Back to rest, but keeping the shape: a vector action stays a vector and a scalar one a
    // scalar.
    _value = InputValue::RestOf(_value.isVector);
    _pendingInitialCheck = _initialStateCheck;
    // Called last, so the runtime receives an action whose state is already reset.
    _map->Runtime().ActionEnabled(*this);
}

// Unlike Enable, this changes no field itself: the runtime gets the action with its phase, value
// and pressed state as they were.
void InputAction::Disable() {
    if (!_enabled || !_map) return;
    _map->Runtime().ActionDisabled(*this);
}

// Reads _runtime directly instead of calling Runtime(), so a mere query does not create one. The
// result is 0 while there is no runtime or it has no input system.
uint64_t InputAction::CurrentPass() const {
    auto* rt = _map ? _map->_runtime.get() : nullptr;
    return rt && rt->system() ? rt->system()->passCount() : 0;
}

bool InputAction::IsPressed() const { return _enabled && _pressed; }
// A stamp of 0 means it has not happened. The test for it is needed because CurrentPass also
// returns 0 without a system, and 0 == 0 would report a press. The stamp is compared with the
// current pass number, so the answer turns false by itself once the next pass is counted.
bool InputAction::WasPressedThisFrame() const { return _pressedPass != 0 && _pressedPass == CurrentPass(); }
bool InputAction::WasReleasedThisFrame() const { return _releasedPass != 0 && _releasedPass == CurrentPass(); }
bool InputAction::WasPerformedThisFrame() const { return _performedPass != 0 && _performedPass == CurrentPass(); }

// --- maps -------------------------------------------------------------------------------

InputActionMap::~InputActionMap() {
    // The runtime is shared and can outlive the map while another owner holds it. It keeps a plain
    // pointer to the map, so it has to be told before the map's members go.
    if (_runtime) _runtime->MapGone();
}

detail::MapRuntime& InputActionMap::Runtime() {
    if (!_runtime) _runtime = std::make_shared<detail::MapRuntime>(*this);
    return *_runtime;
}

// Without a runtime there is nothing to mark: a new one starts out dirty and resolves from the
// current bindings anyway.
void InputActionMap::BindingsChanged() {
    if (_runtime) _runtime->Invalidate();
}

std::vector<InputAction*> InputActionMap::actions() const {
    std::vector<InputAction*> out;
    for (auto& a : _actions) out.push_back(a.get());
    return out;
}

InputAction* InputActionMap::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
    // The test for an empty id keeps a lookup of "" from returning the first action that has no
    // id.
    for (auto& a : _actions)
        if (EqualsIgnoreCase(a->_name, nameOrId) || (!a->_id.empty() && a->_id == nameOrId)) return a.get();
    if (throwIfNotFound)
        throw InputNotFoundError("Cannot find action '" + std::string(nameOrId) + "' in map '" + _name + "'");
    return nullptr;
}

// True as soon as one action is enabled, so a partly enabled map counts as enabled.
bool InputActionMap::enabled() const {
    for (auto& a : _actions)
        if (a->_enabled) return true;
    return false;
}

void InputActionMap::Enable() {
    for (auto& a : _actions) a->Enable();
}

void InputActionMap::Disable() {
    for (auto& a : _actions) a->Disable();
}

// The mask is stored before the runtime is marked stale, and the bindings are resolved again
// before their next read. nullopt removes the mask.
void InputActionMap::SetBindingMask(std::optional<InputBinding> mask) {
    _bindingMask = std::move(mask);
    BindingsChanged();
}

// Device lists are kept as ids, not pointers, so a device that has left the system cannot leave a
// dangling pointer behind. An id the system does not find is left out: of {3, 7} with 7 gone, only
// device 3 comes back. No list (nullopt) stays distinct from an empty one, and without a current
// system a stored list comes back empty, not as nullopt.
static std::optional<std::vector<InputDevice*>> DevicesOf(const std::optional<std::vector<int>>& ids) {
    if (!ids) return std::nullopt;
    std::vector<InputDevice*> out;
    if (auto* s = InputSystem::Current())
        for (int id : *ids)
            if (auto* d = s->FindDevice(id)) out.push_back(d);
    return out;
}

// The reverse of DevicesOf, used when a list is set. Null entries are skipped, so a list of
// nothing but nulls becomes an empty list rather than nullopt.
static std::optional<std::vector<int>> IdsOf(const std::optional<std::vector<InputDevice*>>& devices) {
    if (!devices) return std::nullopt;
    std::vector<int> out;
    for (auto* d : *devices)
        if (d) out.push_back(d->deviceId());
    return out;
}

std::optional<std::vector<InputDevice*>> InputActionMap::devices() const { return DevicesOf(_devices); }

void InputActionMap::SetDevices(std::optional<std::vector<InputDevice*>> devices) {
    _devices = IdsOf(devices);
    BindingsChanged();
}

// --- assets -----------------------------------------------------------------------------

namespace {

// The top level of the document passes an empty context; error messages then say "document".
std::string Where(const std::string& ctx) { return ctx.empty() ? "document" : ctx; }

// A missing member and a JSON null both read as an empty string, so callers cannot tell them from
// "". Any other type throws.
std::string Str(const json& obj, const char* key, const std::string& ctx) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (!it->is_string())
        throw InputDocumentError("Input document: " + Where(ctx) + ": member \"" + key + "\" should be a string");
    return it->get<std::string>();
}

// Whole numbers are accepted as well: 0 is false, any other is true. A fraction such as 1.0 or a
// string such as "true" throws.
bool Bool(const json& obj, const char* key, const std::string& ctx) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer()) return it->get<int>() != 0;
    throw InputDocumentError("Input document: " + Where(ctx) + ": member \"" + key + "\" should be true or false");
}

// Returns null for a missing or null member, which callers treat like an empty list. The pointer
// leads into obj and is valid only while that document lives unchanged.
const json* Arr(const json& obj, const char* key, const std::string& ctx) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_array())
        throw InputDocumentError("Input document: " + Where(ctx) + ": member \"" + key + "\" should be a list");
    return &*it;
}

void CheckObject(const json& j, const std::string& ctx) {
    if (!j.is_object()) throw InputDocumentError("Input document: " + Where(ctx) + " should be an object");
}

// Only checks: the parsed calls are thrown away and the caller keeps the text. A malformed list
// throws, while an unknown name is logged and the document still loads. "Press" is the one
// interaction known.
void CheckCalls(const std::string& text, const std::string& ctx, bool processors) {
    std::vector<detail::NamedCall> calls;
    std::string error;
    if (!detail::ParseCallList(text, calls, error))
        throw InputDocumentError("Input document: " + ctx + ": " + error);
    for (auto& c : calls) {
        bool known = processors ? detail::IsKnownProcessor(c.name) : EqualsIgnoreCase(c.name, "Press");
        if (!known)
            Log::Warning("Input document: {0}: unknown {1} {2}, ignored", ctx, processors ? "processor" : "interaction",
                         c.name);
    }
}

}  // namespace

InputActionAsset::~InputActionAsset() {
    // Maps go first so their runtimes stop before the asset's members do.
    _maps.clear();
}

std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(std::string_view text) {
    json doc = brisko::ParseJson(text);
    // A syntax error arrives as a discarded value, not as an exception, so it has to be tested
    // before the document is read.
    if (doc.is_discarded()) throw InputDocumentError("Input document: not valid JSON");
    return FromJson(doc);
}

std::unique_ptr<InputActionAsset> InputActionAsset::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputDocumentError("Input document " + path + ": cannot open the file");
    std::stringstream ss;
    ss << in.rdbuf();
    // Parsed here instead of through the text overload, so the syntax error can name the file.
    // Errors in the content come from FromJson, which does not know the path; the catch below
    // appends it.
    json doc = brisko::ParseJson(ss.str());
    if (doc.is_discarded()) throw InputDocumentError("Input document " + path + ": not valid JSON");
    try {
        return FromJson(doc);
    } catch (const InputDocumentError& e) {
        throw InputDocumentError(std::string(e.what()) + " (" + path + ")");
    }
}

// Reads the maps, then the schemes. The half-built asset is owned by a unique_ptr throughout, so a
// throw at any depth frees what was read so far and the caller gets either a complete asset or an
// exception.
std::unique_ptr<InputActionAsset> InputActionAsset::FromJson(const json& doc) {
    CheckObject(doc, "");
    std::unique_ptr<InputActionAsset> asset(new InputActionAsset());
    // A copy of the whole document, from which Clone builds its asset.
    asset->_source = doc;
    asset->_name = Str(doc, "name", "");

    if (auto* maps = Arr(doc, "maps", "")) {
        for (size_t mi = 0; mi < maps->size(); ++mi) {
            const json& mj = (*maps)[mi];
            std::string mctx = "map " + std::to_string(mi);
            CheckObject(mj, mctx);
            std::unique_ptr<InputActionMap> map(new InputActionMap());
            // The plain back pointer stays valid when the unique_ptr is moved or returned, since
            // the asset itself does not move in memory. The same holds for an action's _map.
            map->_asset = asset.get();
            map->_name = Str(mj, "name", mctx);
            map->_id = Str(mj, "id", mctx);
            if (map->_name.empty()) throw InputDocumentError("Input document: " + mctx + " has no name");
            // From here on messages name the map instead of giving its number. Actions do the same
            // below once their name is known.
            mctx = "map \"" + map->_name + "\"";
            // Checked before the map joins the asset, so it cannot find itself. Case is ignored:
            // "Player" and "player" clash.
            if (asset->FindActionMap(map->_name))
                throw InputDocumentError("Input document: two maps are named \"" + map->_name + "\"");

            // Actions have to be read before the bindings, which are checked against them by name.
            if (auto* actions = Arr(mj, "actions", mctx)) {
                for (size_t ai = 0; ai < actions->size(); ++ai) {
                    const json& aj = (*actions)[ai];
                    std::string actx = mctx + ", action " + std::to_string(ai);
                    CheckObject(aj, actx);
                    std::unique_ptr<InputAction> a(new InputAction());
                    a->_map = map.get();
                    // The index is the position the action takes when it is pushed at the end of
                    // this round. The runtime's binding info and FindBinding refer to actions by
                    // it, so the list must not be reordered.
                    a->_index = static_cast<int>(map->_actions.size());
                    a->_name = Str(aj, "name", actx);
                    if (a->_name.empty()) throw InputDocumentError("Input document: " + actx + " has no name");
                    actx = mctx + ", action \"" + a->_name + "\"";
                    if (map->FindAction(a->_name))
                        throw InputDocumentError("Input document: " + mctx + " has two actions named \"" + a->_name +
                                                 "\"");
                    a->_id = Str(aj, "id", actx);
                    std::string type = Str(aj, "type", actx);
                    // An action that gives no type is a Value action.
                    if (type.empty() || EqualsIgnoreCase(type, "Value"))
                        a->_type = InputActionType::Value;
                    else if (EqualsIgnoreCase(type, "Button"))
                        a->_type = InputActionType::Button;
                    else if (EqualsIgnoreCase(type, "PassThrough"))
                        a->_type = InputActionType::PassThrough;
                    else
                        throw InputDocumentError("Input document: " + actx + ": unknown type \"" + type +
                                                 "\" (Value, Button or PassThrough)");
                    a->_expectedControlType = Str(aj, "expectedControlType", actx);
                    a->_processors = Str(aj, "processors", actx);
                    a->_interactions = Str(aj, "interactions", actx);
                    a->_initialStateCheck = Bool(aj, "initialStateCheck", actx);
                    CheckCalls(a->_processors, actx, true);
                    CheckCalls(a->_interactions, actx, false);
                    // Fixes the shape of the resting value: a vector for these three types, a
                    // scalar for any other or none. Enable later resets the value within this
                    // shape.
                    a->_value = InputValue::RestOf(EqualsIgnoreCase(a->_expectedControlType, "Vector2") ||
                                                   EqualsIgnoreCase(a->_expectedControlType, "Stick") ||
                                                   EqualsIgnoreCase(a->_expectedControlType, "Dpad"));
                    map->_actions.push_back(std::move(a));
                }
            }
            if (auto* bindings = Arr(mj, "bindings", mctx)) {
                for (size_t bi = 0; bi < bindings->size(); ++bi) {
                    const json& bj = (*bindings)[bi];
                    std::string bctx = mctx + ", binding " + std::to_string(bi);
                    CheckObject(bj, bctx);
                    InputBinding b;
                    b.name = Str(bj, "name", bctx);
                    b.id = Str(bj, "id", bctx);
                    b.path = Str(bj, "path", bctx);
                    b.interactions = Str(bj, "interactions", bctx);
                    b.processors = Str(bj, "processors", bctx);
                    b.groups = Str(bj, "groups", bctx);
                    b.action = Str(bj, "action", bctx);
                    b.isComposite = Bool(bj, "isComposite", bctx);
                    b.isPartOfComposite = Bool(bj, "isPartOfComposite", bctx);
                    CheckCalls(b.processors, bctx, true);
                    CheckCalls(b.interactions, bctx, false);
                    // A composite head is exempt from both path checks. For the rest, "space" gets
                    // this warning, while "<Keyboard>/1" has the right form and goes on to the
                    // check of device and control.
                    if (!b.isComposite && !b.path.empty() && !b.path.starts_with("<") && !b.path.starts_with("*")) {
                        Log::Warning("Input document: {0}: path \"{1}\" is not a control path; the binding is ignored",
                                     bctx, b.path);
                    } else if (!b.isComposite) {
                        WarnUnknownControl(b.path, bctx);
                    }
                    // A binding that names no action at all passes without a warning.
                    if (!b.action.empty() && !map->FindAction(b.action))
                        Log::Warning("Input document: {0}: no action \"{1}\" in the map; the binding is ignored", bctx,
                                     b.action);
                    // Kept even after a warning, so a binding's place in the list equals its place
                    // in the document and the numbers in the messages fit both.
                    map->_bindings.push_back(std::move(b));
                }
            }
            asset->_maps.push_back(std::move(map));
        }
    }

    if (auto* schemes = Arr(doc, "controlSchemes", "")) {
        for (size_t si = 0; si < schemes->size(); ++si) {
            const json& sj = (*schemes)[si];
            std::string sctx = "control scheme " + std::to_string(si);
            CheckObject(sj, sctx);
            InputControlScheme s;
            s.name = Str(sj, "name", sctx);
            if (s.name.empty()) throw InputDocumentError("Input document: " + sctx + " has no name");
            s.bindingGroup = Str(sj, "bindingGroup", sctx);
            // Without a group of its own, a scheme uses its name: "Gamepad" then selects the
            // bindings in the group "Gamepad".
            if (s.bindingGroup.empty()) s.bindingGroup = s.name;
            if (auto* devs = Arr(sj, "devices", sctx)) {
                for (size_t di = 0; di < devs->size(); ++di) {
                    std::string dctx = sctx + ", device " + std::to_string(di);
                    CheckObject((*devs)[di], dctx);
                    InputControlScheme::DeviceRequirement r;
                    r.controlPath = Str((*devs)[di], "devicePath", dctx);
                    r.isOptional = Bool((*devs)[di], "isOptional", dctx);
                    r.isOR = Bool((*devs)[di], "isOR", dctx);
                    // Stricter than for bindings: a bad device path here stops the load instead of
                    // being logged.
                    if (!ControlPath::Parse(r.controlPath))
                        throw InputDocumentError("Input document: " + dctx + ": \"" + r.controlPath +
                                                 "\" is not a device path");
                    s.deviceRequirements.push_back(std::move(r));
                }
            }
            asset->_schemes.push_back(std::move(s));
        }
    }
    return asset;
}

// Builds from the stored document, not from the current state, so masks, device lists and enabled
// actions do not carry over. Warnings about the document are logged again.
std::unique_ptr<InputActionAsset> InputActionAsset::Clone() const { return FromJson(_source); }

// Writes the fields as read, with defaults filled in: an action without a type comes out as
// "Value" and a scheme without a group with its name. Members FromJson does not read are lost, and
// masks and device lists are not written.
json InputActionAsset::ToJson() const {
    json out;
    out["name"] = _name;
    // Set explicitly so that an asset without maps gives an empty list; a member that is never
    // pushed to would be missing.
    out["maps"] = json::array();
    for (auto& m : _maps) {
        json mj{{"name", m->_name}, {"id", m->_id}, {"actions", json::array()}, {"bindings", json::array()}};
        for (auto& a : m->_actions)
            mj["actions"].push_back({{"name", a->_name},
                                     {"type", ToString(a->_type)},
                                     {"id", a->_id},
                                     {"expectedControlType", a->_expectedControlType},
                                     {"processors", a->_processors},
                                     {"interactions", a->_interactions},
                                     {"initialStateCheck", a->_initialStateCheck}});
        for (auto& b : m->_bindings)
            mj["bindings"].push_back({{"name", b.name},
                                      {"id", b.id},
                                      {"path", b.path},
                                      {"interactions", b.interactions},
                                      {"processors", b.processors},
                                      {"groups", b.groups},
                                      {"action", b.action},
                                      {"isComposite", b.isComposite},
                                      {"isPartOfComposite", b.isPartOfComposite}});
        out["maps"].push_back(std::move(mj));
    }
    out["controlSchemes"] = json::array();
    for (auto& s : _schemes) {
        json sj{{"name", s.name}, {"bindingGroup", s.bindingGroup}, {"devices", json::array()}};
        for (auto& r : s.deviceRequirements)
            sj["devices"].push_back({{"devicePath", r.controlPath}, {"isOptional", r.isOptional}, {"isOR", r.isOR}});
        out["controlSchemes"].push_back(std::move(sj));
    }
    return out;
}

std::vector<InputActionMap*> InputActionAsset::actionMaps() const {
    std::vector<InputActionMap*> out;
    for (auto& m : _maps) out.push_back(m.get());
    return out;
}

// Returns copies, so changing them does not affect the asset.
std::vector<InputBinding> InputActionAsset::bindings() const {
    std::vector<InputBinding> out;
    for (auto& m : _maps)
        for (auto& b : m->_bindings) out.push_back(b);
    return out;
}

std::vector<InputAction*> InputActionAsset::actions() const {
    std::vector<InputAction*> out;
    for (auto& m : _maps)
        for (auto& a : m->_actions) out.push_back(a.get());
    return out;
}

// Compares addresses only and never reads the action, so null simply gives false. An action of a
// clone is not contained in the original, even under the same name.
bool InputActionAsset::Contains(const InputAction* action) const {
    for (auto& m : _maps)
        for (auto& a : m->_actions)
            if (a.get() == action) return true;
    return false;
}

// Follows the same rules as InputActionMap::FindAction: the name in any case or the exact id, the
// first match in document order.
InputActionMap* InputActionAsset::FindActionMap(std::string_view nameOrId, bool throwIfNotFound) const {
    for (auto& m : _maps)
        if (EqualsIgnoreCase(m->_name, nameOrId) || (!m->_id.empty() && m->_id == nameOrId)) return m.get();
    if (throwIfNotFound)
        throw InputNotFoundError("Cannot find action map '" + std::string(nameOrId) + "' in actions '" + _name + "'");
    return nullptr;
}

InputAction* InputActionAsset::FindAction(std::string_view nameOrId, bool throwIfNotFound) const {
    size_t slash = nameOrId.find('/');
    // Splits at the first slash: "UI/a/b" looks for action "a/b" in map "UI". Either part may be
    // an id. If the map or the action is not found, the other maps are not tried.
    if (slash != std::string_view::npos) {
        if (auto* m = FindActionMap(nameOrId.substr(0, slash)))
            if (auto* a = m->FindAction(nameOrId.substr(slash + 1))) return a;
    } else {
        // Without a slash the first map in document order wins: if both "Player" and "UI" have
        // "Jump", the earlier map's is returned.
        for (auto& m : _maps)
            if (auto* a = m->FindAction(nameOrId)) return a;
    }
    // The inner lookups are called without throwing, so the error can quote the whole text asked
    // for.
    if (throwIfNotFound)
        throw InputNotFoundError("Cannot find action '" + std::string(nameOrId) + "' in actions '" + _name + "'");
    return nullptr;
}

int InputActionAsset::FindControlSchemeIndex(std::string_view name) const {
    for (size_t i = 0; i < _schemes.size(); ++i)
        if (EqualsIgnoreCase(_schemes[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the asset's own list of schemes, so it must not be used after the asset
// is gone.
const InputControlScheme* InputActionAsset::FindControlScheme(std::string_view name) const {
    int i = FindControlSchemeIndex(name);
    return i < 0 ? nullptr : &_schemes[static_cast<size_t>(i)];
}

// Returns the first matching binding as its index among the bindings of its own action, not of the
// map. With bindings for Move, Jump, Move, a match on the third gives action Move and index 1.
// Without a match the result is -1 and action is null.
int InputActionAsset::FindBinding(const InputBinding& mask, InputAction*& action) const {
    action = nullptr;
    for (auto& m : _maps) {
        std::vector<int> perAction(m->_actions.size(), 0);
        for (auto& b : m->_bindings) {
            InputAction* a = b.action.empty() ? nullptr : m->FindAction(b.action);
            if (!a) continue;
            // Counted before any mask test, so bindings the mask passes over still take up a
            // number. Those without a known action are not counted.
            int index = perAction[static_cast<size_t>(a->_index)]++;
            // A mask of groups alone should not pick a composite head or an ungrouped binding.
            if (!mask.groups.empty() && (b.GroupList().empty() || b.isComposite)) continue;
            if (b.Matches(mask)) {
                action = a;
                return index;
            }
        }
    }
    return -1;
}

bool InputActionAsset::enabled() const {
    for (auto& m : _maps)
        if (m->enabled()) return true;
    return false;
}

void InputActionAsset::Enable() {
    for (auto& m : _maps) m->Enable();
}

void InputActionAsset::Disable() {
    for (auto& m : _maps) m->Disable();
}

// The mask stays in the asset and is not copied into the maps; each one is only told to resolve
// its bindings again.
void InputActionAsset::SetBindingMask(std::optional<InputBinding> mask) {
    _bindingMask = std::move(mask);
    for (auto& m : _maps) m->BindingsChanged();
}

std::optional<std::vector<InputDevice*>> InputActionAsset::devices() const { return DevicesOf(_devices); }

// Stored as ids like a map's own list, and again every map has to be marked stale, not just the
// enabled ones.
void InputActionAsset::SetDevices(std::optional<std::vector<InputDevice*>> devices) {
    _devices = IdsOf(devices);
    for (auto& m : _maps) m->BindingsChanged();
}

}  // namespace brisko
