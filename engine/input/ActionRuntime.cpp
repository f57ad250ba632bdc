/*
 * Runs the actions of one input map: it parses the bindings once, matches them to device controls
 * and turns control changes into started, performed and canceled callbacks. ControlChanged finds
 * the actions bound to a control, Evaluate picks the winning binding through ReadTop, Drive moves
 * the action through its phases and Fire calls the listeners. The lookup tables come from Resolve,
 * which the pass methods and ControlChanged run when the dirty flag is set. A listener may disable
 * actions or destroy the map, so code that goes on after a Fire checks both again.
 */
#include "engine/input/ActionRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace brisko::detail {

// --- processor and interaction lists --------------------------------------------------

float NamedCall::Get(const char* key, float fallback) const {
    // ParseCallList stores keys in lower case, so callers must ask in lower case too.
    auto it = params.find(key);
    return it == params.end() ? fallback : it->second;
}

static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads text such as "Scale(factor=2),Invert" into named calls with numeric parameters. Empty text
// is a valid empty list. On failure out may hold the entries read before the bad one, so callers
// should drop it.
bool ParseCallList(std::string_view text, std::vector<NamedCall>& out, std::string& error) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i;
        int depth = 0;
        // Only a comma outside parentheses ends an entry: "Clamp(min=-1,max=1),Invert" splits
        // after the closing parenthesis, not after -1.
        while (end < text.size() && !(depth == 0 && text[end] == ',')) {
            if (text[end] == '(') ++depth;
            if (text[end] == ')') --depth;
            ++end;
        }
        std::string_view entry = Trim(text.substr(i, end - i));
        i = end + 1;
        if (entry.empty()) continue;
        NamedCall call;
        size_t open = entry.find('(');
        if (open == std::string_view::npos) {
            call.name = std::string(entry);
        } else {
            if (entry.back() != ')') {
                error = "\"" + std::string(entry) + "\" lacks a closing parenthesis";
                return false;
            }
            call.name = std::string(Trim(entry.substr(0, open)));
            // Drops the name and both parentheses: "Scale(factor=2)" has 15 characters with the
            // opening one at 5, so 8 remain, "factor=2".
            std::string_view args = entry.substr(open + 1, entry.size() - open - 2);
            size_t a = 0;
            while (a <= args.size()) {
                size_t comma = args.find(',', a);
                if (comma == std::string_view::npos) comma = args.size();
                std::string_view kv = Trim(args.substr(a, comma - a));
                a = comma + 1;
                if (kv.empty()) continue;
                size_t eq = kv.find('=');
                if (eq == std::string_view::npos) {
                    error = "parameter \"" + std::string(kv) + "\" of " + call.name + " has no value";
                    return false;
                }
                std::string key = ToLowerAscii(Trim(kv.substr(0, eq)));
                std::string val(Trim(kv.substr(eq + 1)));
                float number = 0;
                // Booleans become 1 and 0, so parameters need only one type and a flag is tested
                // against zero.
                if (EqualsIgnoreCase(val, "true")) {
                    number = 1;
                } else if (EqualsIgnoreCase(val, "false")) {
                    number = 0;
                } else {
                    char* stop = nullptr;
                    number = std::strtof(val.c_str(), &stop);
                    // The number must use up the whole text, so "2x" is refused, and the finite
                    // test refuses "inf" and "nan", which strtof would accept.
                    if (val.empty() || stop != val.c_str() + val.size() || !std::isfinite(number)) {
                        error = "parameter " + key + " of " + call.name + " is not a number: \"" + val + "\"";
                        return false;
                    }
                }
                call.params[key] = number;
            }
        }
        // Reached by an entry such as "(x=1)", which has parameters but nothing before them.
        if (call.name.empty()) {
            error = "an entry has no name";
            return false;
        }
        out.push_back(std::move(call));
    }
    return true;
}

// Holds the same names as the branches of ApplyProcessor, which returns the value of an unknown
// processor without applying anything. A new processor has to be added in both.
bool IsKnownProcessor(std::string_view name) {
    for (auto* n : {"InvertVector2", "ScaleVector2", "StickDeadzone", "NormalizeVector2", "Invert", "Scale", "Clamp",
                    "AxisDeadzone"})
        if (EqualsIgnoreCase(name, n)) return true;
    return false;
}

// Dead zone of the input actions library: below min nothing, above max full, linear between.
static float DeadZone(float value, float min, float max) {
    // Works on the size and puts the sign back: with min 0.125 and max 0.925, -0.525 becomes -(0.4
    // / 0.8) = -0.5.
    float a = std::fabs(value);
    if (a < min) return 0.0f;
    if (a > max) return std::copysign(1.0f, value);
    return std::copysign((a - min) / (max - min), value);
}

InputValue ApplyProcessor(const NamedCall& p, InputValue v) {
    const std::string& n = p.name;
    if (EqualsIgnoreCase(n, "InvertVector2")) {
        // Both flags default to 1, so the bare name flips both axes and "invertX=0" leaves x
        // alone.
        if (p.Get("invertx", 1) != 0) v.v.x = -v.v.x;
        if (p.Get("inverty", 1) != 0) v.v.y = -v.v.y;
    } else if (EqualsIgnoreCase(n, "ScaleVector2")) {
        v.v.x *= p.Get("x", 1);
        v.v.y *= p.Get("y", 1);
    } else if (EqualsIgnoreCase(n, "StickDeadzone")) {
        float min = p.Get("min", 0), max = p.Get("max", 0);
        // Zero stands for a limit that was not given and brings in the default.
        if (min == 0) min = 0.125f;
        if (max == 0) max = 0.925f;
        float m = v.v.magnitude();
        // Applied to the length and scaled back, so the direction is kept: with the default limits
        // (0, 0.525) becomes (0, 0.5). A stick inside the zone gives the zero vector without
        // dividing by its length.
        float adjusted = DeadZone(m, min, max);
        v.v = adjusted == 0 ? Vector2{} : v.v * (adjusted / m);
    } else if (EqualsIgnoreCase(n, "NormalizeVector2")) {
        v.v = v.v.normalized();
    } else if (EqualsIgnoreCase(n, "Invert")) {
        v.v = -v.v;
    } else if (EqualsIgnoreCase(n, "Scale")) {
        v.v = v.v * p.Get("factor", 1);
    } else if (EqualsIgnoreCase(n, "Clamp")) {
        // The upper bound is raised to at least min because std::clamp requires ordered bounds.
        // With no parameters the result is 0.
        v.v.x = std::clamp(v.v.x, p.Get("min", 0), std::max(p.Get("min", 0), p.Get("max", 0)));
    } else if (EqualsIgnoreCase(n, "AxisDeadzone")) {
        float min = p.Get("min", 0), max = p.Get("max", 0);
        if (min == 0) min = 0.125f;
        if (max == 0) max = 0.925f;
        v.v.x = DeadZone(v.v.x, min, max);
    }
    // -0.0f compares equal to 0.0f, so the assignment drops the sign.
    if (v.v.x == 0.0f) v.v.x = 0.0f;  // no negative zero
    if (v.v.y == 0.0f) v.v.y = 0.0f;
    return v;
}

// One bad entry empties the whole list, so a processor chain is never run in part.
static std::vector<NamedCall> Calls(const std::string& text) {
    std::vector<NamedCall> out;
    std::string error;
    if (!ParseCallList(text, out, error)) out.clear();
    return out;
}

// Takes the first Press in the list and passes over other interactions. A press point that is
// missing or not positive becomes the default.
static std::optional<Interaction> FirstInteraction(const std::string& text) {
    for (auto& c : Calls(text)) {
        if (!EqualsIgnoreCase(c.name, "Press")) continue;
        Interaction i;
        float pp = c.Get("presspoint", 0);
        i.pressPoint = pp > 0 ? pp : kDefaultPressPoint;
        // As Drive uses it, 0 performs on press, 1 on release and 2 on both; other numbers fall
        // back to 0.
        i.behavior = static_cast<int>(c.Get("behavior", 0));
        if (i.behavior < 0 || i.behavior > 2) i.behavior = 0;
        return i;
    }
    return std::nullopt;
}

// The four directions are halves that never go negative: with y at -0.6, "down" reads 0.6 and "up"
// reads 0.
static float PartOf(Vector2 v, std::string_view part) {
    if (part == "x") return v.x;
    if (part == "y") return v.y;
    if (part == "up") return std::max(v.y, 0.0f);
    if (part == "down") return std::max(-v.y, 0.0f);
    if (part == "left") return std::max(-v.x, 0.0f);
    if (part == "right") return std::max(v.x, 0.0f);
    return 0.0f;
}

// --- map runtime -----------------------------------------------------------------------

MapRuntime::MapRuntime(InputActionMap& map) : _map(&map) {
    // _info and _parts are indexed by binding, _tops by action. _tops lists the bindings evaluated
    // on their own, meaning plain ones and composite heads; parts are reached through _parts of
    // their head.
    const auto& bindings = map._bindings;
    _info.resize(bindings.size());
    _parts.resize(bindings.size());
    _tops.resize(map._actions.size());
    for (auto& a : map._actions) {
        _actionProcessors.push_back(Calls(a->_processors));
        auto inter = FirstInteraction(a->_interactions);
        _actionHasInteraction.push_back(inter.has_value());
        _actionInteraction.push_back(inter.value_or(Interaction{}));
    }
    // Index of the composite whose parts are being read. Parts must directly follow it: with a
    // head at 3 and parts at 4 to 7, _parts[3] holds 4 to 7. A binding that is not a part ends the
    // run.
    int head = -1;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const InputBinding& b = bindings[i];
        BindingInfo& info = _info[i];
        info.processors = Calls(b.processors);
        info.interaction = FirstInteraction(b.interactions);
        InputAction* action = b.action.empty() ? nullptr : map.FindAction(b.action);
        if (b.isPartOfComposite) {
            if (head < 0) continue;  // a part without its composite
            info.composite = head;
            info.part = ToLowerAscii(b.name);
            // A part takes its action from the composite, whatever its own action field says.
            info.action = _info[static_cast<size_t>(head)].action;
            info.path = ControlPath::Parse(b.path);
            if (info.action >= 0) _parts[static_cast<size_t>(head)].push_back(i);
            continue;
        }
        head = -1;
        if (b.isComposite) {
            head = static_cast<int>(i);
            std::vector<NamedCall> kind = Calls(b.path);
            std::string type = kind.empty() ? "" : ToLowerAscii(kind[0].name);
            if (type == "2dvector" || type == "dpad") {
                info.compositeType = "2dvector";
                // ReadTop normalizes the vector in mode 0 and keeps analog strength in mode 2;
                // other modes give plain on and off directions.
                info.mode = kind.empty() ? 0 : static_cast<int>(kind[0].Get("mode", 0));
            } else if (type == "1daxis" || type == "axis") {
                info.compositeType = "1daxis";
            } else {
                Log::Warning("Input: map {0}: unknown composite \"{1}\", ignored", map._name, b.path);
                // Leaves before an action is assigned, so the parts that follow copy the same lack
                // of one and are not listed.
                continue;
            }
        } else {
            info.path = ControlPath::Parse(b.path);
            if (!info.path) continue;
        }
        if (action) {
            info.action = action->_index;
            _tops[static_cast<size_t>(action->_index)].push_back(i);
        }
    }
}

MapRuntime::~MapRuntime() { Detach(); }

void MapRuntime::MapGone() {
    // The null map is the sign the other methods test. This object can outlive the map while a
    // running method holds a reference to it.
    _map = nullptr;
    Detach();
}

void MapRuntime::Attach() {
    // Makes repeated calls harmless, since ActionEnabled calls this for each action. If no system
    // was found, the next enabled action tries again.
    if (_system) return;
    _system = InputSystem::Current();
    if (!_system) {
        if (World* w = World::Current()) _system = &InputSystem::Ensure(*w);
    }
    if (!_system) {
        Log::Warning("Input: map {0} was enabled without a world; it stays silent", _map ? _map->_name : "?");
        return;
    }
    _system->AddObserver(this);
    // Bindings still have to be matched to this system's devices; the next pass does that.
    _dirty = true;
}

void MapRuntime::Detach() {
    if (_system) _system->RemoveObserver(this);
    _system = nullptr;
    _byControl.clear();
    _dirty = true;
}

// Same clean-up as Detach, but without calling RemoveObserver on a system that is being destroyed.
void MapRuntime::SystemDestroyed() {
    _system = nullptr;
    _byControl.clear();
    _dirty = true;
}

void MapRuntime::ActionEnabled(InputAction& a) {
    ++_enabledCount;
    Attach();
}

void MapRuntime::ActionDisabled(InputAction& a) {
    // Keeps this object alive if a listener called by Fire drops the last other reference.
    auto self = shared_from_this();
    // Read before the fields below are reset, since it decides whether listeners are owed a
    // cancel.
    bool inProgress = a._phase == InputActionPhase::Started || a._phase == InputActionPhase::Performed ||
                      a._waitingForRelease;
    a._enabled = false;
    a._pendingInitialCheck = false;
    a._waitingForRelease = false;
    a._pressed = false;
    a._drivingTop = -1;
    // The state is at rest before the cancel goes out, so a listener that reads the action finds
    // it disabled and without input.
    InputValue rest = InputValue::RestOf(a._value.isVector);
    a._value = rest;
    if (--_enabledCount <= 0) {
        _enabledCount = 0;
        // Stay attached until the cancel below has its pass time, then let go.
    }
    if (inProgress) Fire(a, InputActionPhase::Canceled, rest, "");
    // A listener may have enabled the action again, in which case its phase is left alone. The
    // count is read again below for the same reason.
    if (_map && !a._enabled) a._phase = InputActionPhase::Waiting;
    if (_map && _enabledCount == 0) Detach();
}

// The asset's list and the map's list must both let the device through. A list that is not set
// allows every device; an empty one allows none.
bool MapRuntime::DeviceAllowed(const InputDevice& d) const {
    auto allowed = [&](const std::optional<std::vector<int>>& ids) {
        return !ids || std::find(ids->begin(), ids->end(), d.deviceId()) != ids->end();
    };
    return allowed(_map->_asset->_devices) && allowed(_map->_devices);
}

// A binding needs an action and must match the masks of the asset and the map where these are set.
// A part must pass on its own and then through its composite, so masking the head turns off its
// parts.
bool MapRuntime::BindingActive(size_t index) const {
    const InputBinding& b = _map->_bindings[index];
    if (_info[index].action < 0) return false;
    if (auto& m = _map->_asset->_bindingMask; m && !b.Matches(*m)) return false;
    if (auto& m = _map->_bindingMask; m && !b.Matches(*m)) return false;
    if (_info[index].composite >= 0) return BindingActive(static_cast<size_t>(_info[index].composite));
    return true;
}

// Rebuilds three tables: the controls each binding reads, whether it is active, and which actions
// a control feeds. Pointers into _resolved, such as the control ReadTop hands back, do not survive
// this call.
void MapRuntime::Resolve() {
    if (!_map) return;
    size_t n = _map->_bindings.size();
    _resolved.assign(n, {});
    _active.assign(n, false);
    _byControl.clear();
    if (!_system) return;
    std::vector<InputDevice*> devices;
    for (auto* d : _system->devices())
        if (DeviceAllowed(*d)) devices.push_back(d);
    for (size_t i = 0; i < n; ++i) {
        _active[i] = BindingActive(i);
        const auto& info = _info[i];
        // Composite heads have no path, so they get an active flag but no controls of their own.
        if (info.action < 0 || !info.path) continue;
        const std::string& control = info.path->control;
        for (auto* d : devices) {
            if (!d->IsA(info.path->layout) || control.empty()) continue;
            int idx = d->ControlIndex(control);
            if (idx >= 0) {
                _resolved[i].push_back({d->deviceId(), idx, ""});
                continue;
            }
            // The device has no control of that full name, so the last piece is tried as a part:
            // "stick/up" becomes the up half of "stick", provided that is a vector control.
            size_t slash = control.rfind('/');
            if (slash == std::string::npos) continue;
            int parent = d->ControlIndex(std::string_view(control).substr(0, slash));
            std::string part = ToLowerAscii(std::string_view(control).substr(slash + 1));
            if (parent < 0 || d->controls()[static_cast<size_t>(parent)].kind != ControlKind::Vector2) continue;
            if (part == "x" || part == "y" || part == "up" || part == "down" || part == "left" || part == "right")
                _resolved[i].push_back({d->deviceId(), parent, part});
        }
        // Inactive bindings keep their resolved controls but are left out of the lookup, so
        // changes there do not wake their action.
        if (!_active[i]) continue;
        for (auto& c : _resolved[i]) {
            // The key has the device id in the high 32 bits and the control index in the low ones:
            // device 3, control 7 gives 0x0000000300000007. ControlChanged must build it the same
            // way.
            auto& list = _byControl[(static_cast<uint64_t>(c.device) << 32) | static_cast<uint32_t>(c.control)];
            // An action with two bindings on one control is listed once, so one change evaluates
            // it once.
            if (std::find(list.begin(), list.end(), info.action) == list.end()) list.push_back(info.action);
        }
    }
    _dirty = false;
    // Actions in progress were judged by the old tables and have to be evaluated again.
    _reevaluate = true;
}

InputValue MapRuntime::ReadControl(const ResolvedControl& c) const {
    InputDevice* d = _system ? _system->FindDevice(c.device) : nullptr;
    // A device that is gone reads as zero, so what it held down can come to rest.
    if (!d) return InputValue::Scalar(0);
    InputValue v = d->ValueAt(c.control);
    if (c.part.empty()) return v;
    return InputValue::Scalar(PartOf(v.v, c.part));
}

// Builds the path reported to listeners, such as "/Layout/stick/up", or an empty string when the
// device is gone.
static std::string ControlName(InputSystem* s, const ResolvedControl& c) {
    InputDevice* d = s ? s->FindDevice(c.device) : nullptr;
    if (!d) return {};
    std::string out = "/" + d->layout() + "/" + d->controls()[static_cast<size_t>(c.control)].name;
    if (!c.part.empty()) out += "/" + c.part;
    return out;
}

// Reads one top-level binding with its processors applied. It also gives the actuation used to
// compare bindings, and the control behind the value, or null if there is none.
InputValue MapRuntime::ReadTop(size_t index, float& actuation, const ResolvedControl*& control) const {
    const BindingInfo& info = _info[index];
    InputValue out = InputValue::Scalar(0);
    control = nullptr;
    if (!info.compositeType.empty()) {
        float up = 0, down = 0, left = 0, right = 0, neg = 0, pos = 0;
        bool analog = info.mode == 2;
        for (size_t p : _parts[index]) {
            if (!_active[p]) continue;
            float strongest = 0;
            for (auto& c : _resolved[p]) {
                InputValue v = ReadControl(c);
                for (auto& proc : _info[p].processors) v = ApplyProcessor(proc, v);
                float a = v.Actuation();
                if (a > strongest) {
                    strongest = a;
                    // The first part control found with any actuation names the composite, even if
                    // a later one is stronger.
                    if (!control) control = &c;
                }
            }
            // Unless the composite is analog or one-dimensional, a part counts as fully on from
            // the default press point and as off below it.
            float value = analog || info.compositeType == "1daxis" ? strongest : (strongest >= kDefaultPressPoint ? 1.0f : 0.0f);
            const std::string& part = _info[p].part;
            // Two controls bound to one direction count as the stronger of them and do not add up.
            auto take = [&](float& slot) { slot = std::max(slot, value); };
            if (part == "up") take(up);
            else if (part == "down") take(down);
            else if (part == "left") take(left);
            else if (part == "right") take(right);
            else if (part == "negative") take(neg);
            else if (part == "positive") take(pos);
        }
        if (info.compositeType == "2dvector") {
            // Opposite directions cancel out. Right and up together give (1, 1), which mode 0
            // shortens to about (0.71, 0.71) so that diagonals are no stronger.
            Vector2 v{right - left, up - down};
            if (info.mode == 0) v = v.normalized();
            out = InputValue::Vector(v);
        } else {
            out = InputValue::Scalar(pos - neg);
        }
        for (auto& proc : info.processors) out = ApplyProcessor(proc, out);
        actuation = out.Actuation();
        return out;
    }
    // Starting below zero lets the first control win even at rest, so control is set whenever one
    // resolved. The value returned as actuation is brought back to at least 0.
    float best = -1;
    for (auto& c : _resolved[index]) {
        InputValue v = ReadControl(c);
        for (auto& proc : info.processors) v = ApplyProcessor(proc, v);
        float a = v.Actuation();
        if (a > best) {
            best = a;
            out = v;
            control = &c;
        }
    }
    actuation = std::max(best, 0.0f);
    return out;
}

// Picks the binding that speaks for the action and hands its value to Drive. The trigger is the
// device id and control index that changed, or empty when the caller only wants the present state
// read.
void MapRuntime::Evaluate(InputAction& a, const std::optional<std::pair<int, int>>& trigger) {
    size_t ai = static_cast<size_t>(a._index);
    InputValue best = InputValue::RestOf(a._value.isVector);
    float bestAct = -1;
    int bestTop = -1;
    const ResolvedControl* bestControl = nullptr;
    auto holdsTrigger = [&](size_t top) {
        if (!trigger) return false;
        auto has = [&](size_t b) {
            for (auto& c : _resolved[b])
                if (c.device == trigger->first && c.control == trigger->second) return true;
            return false;
        };
        if (has(top)) return true;
        for (size_t p : _parts[top])
            if (has(p)) return true;
        return false;
    };
    for (size_t top : _tops[ai]) {
        if (!_active[top]) continue;
        float act = 0;
        const ResolvedControl* ctl = nullptr;
        InputValue v = ReadTop(top, act, ctl);
        // A pass-through action reports the control that changed; the others the strongest.
        bool take = act > bestAct;
        if (a._type == InputActionType::PassThrough && trigger) {
            bool mine = holdsTrigger(top);
            bool bestMine = bestTop >= 0 && holdsTrigger(static_cast<size_t>(bestTop));
            // A binding holding the changed control beats one that does not; between two that are
            // alike in this, the stronger wins.
            take = bestTop < 0 || (mine && !bestMine) || (mine == bestMine && act > bestAct);
        }
        if (take) {
            best = v;
            bestAct = act;
            bestTop = static_cast<int>(top);
            bestControl = ctl;
        }
    }
    // Runs after the processors of the binding, which ReadTop has already applied.
    for (auto& proc : _actionProcessors[ai]) best = ApplyProcessor(proc, best);
    // Keeps the kind of value steady: a vector action gets a vector even from a scalar binding.
    // The check after it does the reverse for expected scalar types, reducing a vector to its
    // actuation.
    if (a._value.isVector && !best.isVector) best = InputValue::Vector(best.AsVector2());
    const std::string& expected = a._expectedControlType;
    if (best.isVector && (EqualsIgnoreCase(expected, "Button") || EqualsIgnoreCase(expected, "Axis") ||
                          EqualsIgnoreCase(expected, "Analog") || EqualsIgnoreCase(expected, "Key")))
        best = InputValue::Scalar(best.Actuation());

    const Interaction* inter = nullptr;
    // An interaction set on the action takes precedence over those on its bindings.
    if (_actionHasInteraction[ai]) {
        inter = &_actionInteraction[ai];
    } else {
        // An interaction under way keeps the binding that began it.
        int top = a._waitingForRelease && a._drivingTop >= 0 ? a._drivingTop : bestTop;
        if (top >= 0 && _info[static_cast<size_t>(top)].interaction) {
            inter = &*_info[static_cast<size_t>(top)].interaction;
            a._drivingTop = top;
        }
    }
    Drive(a, best, inter, bestControl ? ControlName(_system, *bestControl) : std::string());
}

// Stores the phase and times before calling listeners, so they see the action in its new state.
// The start time is set on Started and repeated in the later callbacks. Invoke comes last because
// a listener may destroy the map, after which the action must not be touched.
void MapRuntime::Fire(InputAction& a, InputActionPhase phase, InputValue v, const std::string& control) {
    auto self = shared_from_this();
    CallbackContext ctx;
    ctx.action = &a;
    ctx.phase = phase;
    ctx.value = v;
    ctx.time = _system ? _system->passTime() : 0;
    ctx.control = control;
    if (phase == InputActionPhase::Started) a._startTime = ctx.time;
    if (phase == InputActionPhase::Performed) a._performedPass = _system ? _system->passCount() : 0;
    ctx.startTime = a._startTime;
    a._phase = phase;
    switch (phase) {
        case InputActionPhase::Started: a.started.Invoke(ctx); break;
        case InputActionPhase::Performed: a.performed.Invoke(ctx); break;
        case InputActionPhase::Canceled: a.canceled.Invoke(ctx); break;
        default: break;
    }
}

// Takes a new value, updates the pressed state and fires the callbacks it leads to. With an
// interaction the press rules decide; without one the type of the action does.
void MapRuntime::Drive(InputAction& a, InputValue v, const Interaction* inter, const std::string& control) {
    auto self = shared_from_this();
    float pp = inter ? inter->pressPoint : kDefaultPressPoint;
    float act = v.Actuation();
    uint64_t pass = _system ? _system->passCount() : 0;
    InputValue previous = a._value;
    a._value = v;
    // Release lies below the press point to stop flicker around it: with a press point of 0.5 the
    // action stays pressed at 0.4 and lets go below 0.375.
    if (!a._pressed && act >= pp) {
        a._pressed = true;
        a._pressedPass = pass;
    } else if (a._pressed && act < pp * 0.75f) {
        a._pressed = false;
        a._releasedPass = pass;
    }
    // Every Fire may run code that disables the action or destroys its map.
    auto gone = [&] { return !_map || !a._enabled; };
    InputValue rest = InputValue::RestOf(v.isVector);

    if (inter) {
        bool down = act >= pp, up = act < pp * 0.75f;
        // Started fires once per press, as _waitingForRelease blocks another until the value has
        // dropped below the release level.
        if (!a._waitingForRelease && down) {
            a._waitingForRelease = true;
            Fire(a, InputActionPhase::Started, v, control);
            if (gone()) return;
            if (inter->behavior != 1) Fire(a, InputActionPhase::Performed, v, control);
        } else if (a._waitingForRelease && up) {
            a._waitingForRelease = false;
            if (inter->behavior == 0) {
                Fire(a, InputActionPhase::Canceled, v, control);
            } else {
                Fire(a, InputActionPhase::Performed, v, control);
            }
            // Fire leaves the phase at Canceled or Performed; it goes back to Waiting unless a
            // listener disabled the action or removed the map.
            if (!gone()) a._phase = InputActionPhase::Waiting;
        }
        return;
    }

    InputActionPhase phase = a._phase;
    bool inProgress = phase == InputActionPhase::Started || phase == InputActionPhase::Performed;
    switch (a._type) {
        // Performs on each change while actuated. The inputs 0.3, 0.3, 0.7, 0 give Started and
        // Performed, nothing, Performed, then Canceled.
        case InputActionType::Value:
            if (!inProgress) {
                if (act > 0) {
                    Fire(a, InputActionPhase::Started, v, control);
                    if (gone()) return;
                    Fire(a, InputActionPhase::Performed, v, control);
                }
            } else if (act == 0) {
                a._value = rest;
                Fire(a, InputActionPhase::Canceled, rest, control);
                if (!gone()) a._phase = InputActionPhase::Waiting;
            } else if (!(previous == v)) {
                Fire(a, InputActionPhase::Performed, v, control);
            }
            break;
        // Starts on any actuation but performs once, at the press point. With a press point of
        // 0.5, the inputs 0.2, 0.6, 0.4, 0.8, 0 give Started, Performed, nothing, nothing,
        // Canceled.
        case InputActionType::Button:
            if (!inProgress) {
                if (act > 0) {
                    Fire(a, InputActionPhase::Started, v, control);
                    if (gone()) return;
                    if (act >= pp) Fire(a, InputActionPhase::Performed, v, control);
                }
            } else if (act == 0) {
                Fire(a, InputActionPhase::Canceled, v, control);
                if (!gone()) a._phase = InputActionPhase::Waiting;
            } else if (phase == InputActionPhase::Started && act >= pp) {
                Fire(a, InputActionPhase::Performed, v, control);
            }
            break;
        // Performs on each change, including the return to zero, without Started or Canceled. The
        // second condition reports an unchanged value that is actuated while the action is not in
        // progress.
        case InputActionType::PassThrough:
            if (!(previous == v) || (!inProgress && act > 0)) Fire(a, InputActionPhase::Performed, v, control);
            break;
    }
}

void MapRuntime::Reevaluate() {
    // Cleared before the loop, so a request made by a listener during it is not lost.
    _reevaluate = false;
    // The map is tested on each round because Evaluate can run listeners that destroy it. Actions
    // with a pending initial check are left to PassBegin.
    for (size_t i = 0; _map && i < _map->_actions.size(); ++i) {
        InputAction& a = *_map->_actions[i];
        bool inProgress = a._phase == InputActionPhase::Started || a._phase == InputActionPhase::Performed ||
                          a._waitingForRelease;
        // Bindings changed under an action in progress: it follows what is left.
        if (a._enabled && inProgress && !a._pendingInitialCheck) Evaluate(a, std::nullopt);
    }
}

void MapRuntime::PassBegin() {
    if (!_map) return;
    auto self = shared_from_this();
    // The order matters: Resolve sets _reevaluate, and the initial checks further down need the
    // new tables.
    if (_dirty) Resolve();
    if (_reevaluate) Reevaluate();
    for (size_t i = 0; _map && i < _map->_actions.size(); ++i) {
        InputAction& a = *_map->_actions[i];
        if (!a._enabled || !a._pendingInitialCheck) continue;
        // Cleared first so the check runs once. It lets an action respond to a control that was
        // already held when the action was enabled.
        a._pendingInitialCheck = false;
        Evaluate(a, std::nullopt);
    }
}

void MapRuntime::PassEnd() {
    if (!_map) return;
    auto self = shared_from_this();
    // Picks up changes made during the pass, such as a listener altering bindings, without waiting
    // for the next one.
    if (_dirty) Resolve();
    if (_reevaluate) Reevaluate();
}

void MapRuntime::ControlChanged(InputDevice& device, int control) {
    if (!_map) return;
    auto self = shared_from_this();
    // Only the tables are renewed here; the evaluation that Resolve asks for waits until the end
    // of the pass or the next beginning.
    if (_dirty) Resolve();
    auto it = _byControl.find((static_cast<uint64_t>(device.deviceId()) << 32) | static_cast<uint32_t>(control));
    if (it == _byControl.end()) return;
    // Copied because a listener can disable the last action, and the Detach that follows clears
    // _byControl during the loop.
    std::vector<int> actions = it->second;
    std::pair<int, int> trigger{device.deviceId(), control};
    for (int ai : actions) {
        if (!_map) return;
        InputAction& a = *_map->_actions[static_cast<size_t>(ai)];
        if (!a._enabled) continue;
        // The evaluation below reads the present state, so the initial check is no longer needed.
        a._pendingInitialCheck = false;
        Evaluate(a, trigger);
    }
}

}  // namespace brisko::detail
