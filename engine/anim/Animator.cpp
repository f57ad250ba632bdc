/*
 * Runs a state machine over a shared, read-only graph. SetGraph copies the parameter defaults into
 * _values and compiles the transitions to indices; the setters then write _values by name, and
 * Evaluate advances the clock, tests the compiled transitions against _values and raises
 * onEvaluated. The graph comes from the "graph" field on Awake or on the first Evaluate, whichever
 * is earlier, unless SetGraph was called before. _state points into the graph's own state list, so
 * _graph must stay held as long as _state is in use.
 */
#include "engine/anim/Animator.h"

#include "engine/core/World.h"

#include <cmath>

namespace brisko {

// Sets _graphSet even for a null graph, so a deliberate "no graph" is not later overwritten from
// the field. Everything tied to the old graph is cleared first, since _state and the indices mean
// nothing in another one.
void Animator::SetGraph(std::shared_ptr<const AnimatorGraph> graph) {
    _graphSet = true;
    _graph = std::move(graph);
    _values.clear();
    _state = nullptr;
    _stateName.clear();
    _stateTime = 0;
    if (!_graph) return;
    // _values runs parallel to the graph's parameters: the index of one is the index of the other.
    for (auto& p : _graph->parameters) _values.push_back({p.defaultFloat, p.defaultBool});
    if (!_graph->states.empty()) {
        _state = &_graph->states.front();
        _stateName = _state->name;
    }
    Compile();
}

void Animator::Compile() {
    _transitions.clear();
    if (!_graph) return;
    const auto stateIndex = [&](const std::string& n) {
        const AnimatorState* s = _graph->FindState(n);
        // FindState returns a pointer into the states vector, so subtracting its start gives the
        // index.
        return s ? static_cast<int>(s - _graph->states.data()) : kNoState;
    };
    for (const auto& t : _graph->transitions) {
        Transition c;
        // An empty "from" means any state; a name that is not found becomes kNoState, which equals
        // no real index and so cannot match in Evaluate.
        c.from = t.from.empty() ? kAnyState : stateIndex(t.from);
        c.to = stateIndex(t.to);
        c.exitTime = t.exitTime;
        bool usable = c.to >= 0;
        for (const auto& cond : t.conditions) {
            const AnimatorParameter* p = _graph->FindParameter(cond.parameter);
            if (!p) {
                usable = false;
                break;
            }
            // The trigger flag is stored here so that Evaluate can consume triggers without
            // looking at the graph's parameter types.
            c.conditions.push_back({static_cast<size_t>(p - _graph->parameters.data()), cond.mode, cond.threshold,
                                    p->type == AnimatorParameterType::Trigger});
        }
        // A graph that names what it lacks cannot take that transition.
        if (!usable) c.from = kNoState;
        // Unusable transitions are kept in the list but disabled, so the order, which decides
        // priority, matches the graph's.
        _transitions.push_back(std::move(c));
    }
}

void Animator::ResolveGraphField() {
    // A graph given by SetGraph before Awake wins over the field.
    if (_graphSet) return;
    if (_graphField.is_null()) {
        SetGraph(nullptr);
    } else if (_graphField.is_string()) {
        auto g = AnimatorGraph::Find(_graphField.get<std::string>());
        if (!g) Log::Error("Animator on {0}: no animator graph named \"{1}\"", name(), _graphField.get<std::string>());
        SetGraph(std::move(g));
    } else {
        try {
            SetGraph(AnimatorGraph::FromJson(_graphField));
        } catch (const std::exception& e) {
            Log::Error("Animator on {0}: bad animator graph: {1}", name(), e.what());
            SetGraph(nullptr);
        }
    }
}

void Animator::Awake() { ResolveGraphField(); }

void Animator::LateUpdate() {
    // A world is made seen or unseen before its scenes load, so a culled animator in one
    // nobody sees leaves the frame loop for good.
    if (cullingMode == AnimatorCullingMode::CullCompletely && world().unseen()) return LeaveLateUpdate();
    Evaluate(Time::deltaTime());
}

void Animator::Warn(const std::string& key, const std::string& text) const {
    // The size test comes first, so once 65 keys are stored even new problems go unreported and
    // the set stops growing.
    if (_warned.size() > 64 || !_warned.insert(key).second) return;  // once per name, bounded
    Log::Warning("{0}", text);
}

// Returns the index into _values, or -1 after a warning. With allowTrigger a trigger also passes
// where a bool is wanted, as both live in Value::b; SetBool and GetBool use this.
int Animator::Index(std::string_view n, AnimatorParameterType want, bool allowTrigger, const char* op) const {
    if (_graph) {
        for (size_t i = 0; i < _graph->parameters.size(); ++i) {
            const auto& p = _graph->parameters[i];
            if (p.name != n) continue;
            if (p.type == want || (allowTrigger && p.type == AnimatorParameterType::Trigger)) return static_cast<int>(i);
            Warn(std::string(op) + ":" + std::string(n),
                 Format("Animator on {0}: {1}(\"{2}\") does not fit the parameter's type", name(), op, n));
            return -1;
        }
    }
    Warn(std::string("?") + std::string(n), Format("Animator on {0}: no parameter \"{1}\"", name(), n));
    return -1;
}

void Animator::SetFloat(std::string_view n, float value) {
    int i = Index(n, AnimatorParameterType::Float, false, "SetFloat");
    if (i < 0) return;
    // A NaN would make both Greater and Less false, so the last finite value is kept instead.
    if (!std::isfinite(value)) {
        Warn(std::string("nan:") + std::string(n),
             Format("Animator on {0}: \"{1}\" ignores a value that is not a finite number", name(), n));
        return;
    }
    _values[i].f = value;
}

float Animator::GetFloat(std::string_view n) const {
    int i = Index(n, AnimatorParameterType::Float, false, "GetFloat");
    return i < 0 ? 0.0f : _values[i].f;
}

void Animator::SetBool(std::string_view n, bool value) {
    int i = Index(n, AnimatorParameterType::Bool, true, "SetBool");
    if (i >= 0) _values[i].b = value;
}

bool Animator::GetBool(std::string_view n) const {
    int i = Index(n, AnimatorParameterType::Bool, true, "GetBool");
    return i >= 0 && _values[i].b;
}

void Animator::SetTrigger(std::string_view n) {
    int i = Index(n, AnimatorParameterType::Trigger, false, "SetTrigger");
    if (i >= 0) _values[i].b = true;
}

void Animator::ResetTrigger(std::string_view n) {
    int i = Index(n, AnimatorParameterType::Trigger, false, "ResetTrigger");
    if (i >= 0) _values[i].b = false;
}

bool Animator::HasParameter(std::string_view n) const { return _graph && _graph->FindParameter(n); }

// Relies on a length above 0, which AnimatorGraph::FromJson enforces.
float Animator::normalizedTime() const { return _state ? _stateTime / _state->length : 0.0f; }

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    if (layer != -1 && layer != 0) {
        Log::Warning("Animator on {0}: no layer {1}", name(), layer);
        return;
    }
    const AnimatorState* s = _graph ? _graph->FindState(stateName) : nullptr;
    if (!s) {
        Log::Warning("Animator on {0}: no state \"{1}\" to play", name(), stateName);
        return;
    }
    if (!std::isfinite(normalizedTime)) normalizedTime = 0.0f;
    _state = s;
    _stateName = s->name;
    // Playing "Idle" of length 2.4 at 0.5 starts its clock at 1.2 s. The value is not clamped, and
    // triggers are left as they are.
    _stateTime = normalizedTime * s->length;
}

std::vector<std::string> Animator::animationClips() const {
    return _graph ? _graph->ClipNames() : std::vector<std::string>{};
}

bool Animator::ConditionHolds(const Condition& c) const {
    const Value& v = _values[c.parameter];
    switch (c.mode) {
        case ConditionMode::If: return v.b;
        case ConditionMode::IfNot: return !v.b;
        case ConditionMode::Greater: return v.f > c.threshold;
        case ConditionMode::Less: return v.f < c.threshold;
    }
    return false;
}

void Animator::Evaluate(float dt) {
    if (!_graphSet) ResolveGraphField();
    if (!_state) return;
    // A bad or negative dt counts as no time passing; transitions are still tested and listeners
    // still called, with 0.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    _stateTime += dt * speed * _state->speed;

    const int current = static_cast<int>(_state - _graph->states.data());
    for (const auto& t : _transitions) {
        // An any-state transition is skipped when its target is the current state; otherwise a
        // held Jump flag would restart "Jump" on each call and hold its clock at 0.
        if (t.from == kAnyState ? t.to == current : t.from != current) continue;
        // A negative exitTime means no wait. With 0.9 on a state of length 2, the transition is
        // open from 1.8 s.
        if (t.exitTime >= 0 && normalizedTime() < t.exitTime) continue;
        bool holds = true;
        for (const auto& c : t.conditions) holds = holds && ConditionHolds(c);
        if (!holds) continue;
        // Triggers are consumed only once the whole transition is taken, so one whose other
        // conditions fail leaves them set for later.
        for (const auto& c : t.conditions)
            if (c.trigger && c.mode == ConditionMode::If) _values[c.parameter].b = false;
        _state = &_graph->states[static_cast<size_t>(t.to)];
        _stateName = _state->name;
        _stateTime = 0;
        // The first match in graph order wins and ends the search, so one call cannot chain
        // through two states.
        break;
    }
    // Raised after the transition, so listeners see the new state and its zeroed clock in the same
    // call.
    onEvaluated.Invoke(dt);
}

void Animator::Fields(FieldVisitor& v) {
    v("graph", _graphField);
    v("speed", speed);
    v("cullingMode", cullingMode);
}

}  // namespace brisko
