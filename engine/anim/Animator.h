// An animator: named float, bool and trigger parameters, and a state machine over the
// states of its graph with a current state and a normalised time. Pose drivers (the block
// character's) listen to onEvaluated and pose the model from the parameters.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorGraph.h"
#include "engine/core/Engine.h"

namespace brisko {

/// Whether an animator runs while nothing can see it (a world that draws nothing).
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullCompletely = 1 };

class Animator : public Component {
public:
    /// Scales the clock of every state.
    float speed = 1.0f;
    /// CullCompletely: in a world nobody sees, the animator stands still (no clock, no
    /// transitions, no onEvaluated), as its model only poses what nobody looks at.
    AnimatorCullingMode cullingMode = AnimatorCullingMode::AlwaysAnimate;

    /// Replaces the graph: parameters take their defaults, the default state starts at 0.
    void SetGraph(std::shared_ptr<const AnimatorGraph> graph);
    const AnimatorGraph* graph() const { return _graph.get(); }

    // Parameters. An unknown name or a parameter of another type is reported once and
    // changes nothing; reads of it give 0 or false.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    /// Also reads whether a trigger is set.
    bool GetBool(std::string_view name) const;
    /// Stays set until a transition that tests it fires, or ResetTrigger.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool HasParameter(std::string_view name) const;

    // States.
    const std::string& currentStateName() const { return _stateName; }
    bool IsInState(std::string_view name) const { return _stateName == name; }
    /// Time in the current state over its length: passes 1 after one pass, 2 after two
    /// (looping or not).
    float normalizedTime() const;
    /// Seconds spent in the current state, on the animator's clock.
    float stateTime() const { return _stateTime; }
    /// Switches to the state at once, at normalizedTime of its length. Layer -1 or 0 (the
    /// only layer). An unknown state or layer is reported and changes nothing.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    /// Play on the only layer from the start; for scene wiring.
    void PlayState(std::string stateName) { Play(stateName, 0, 0.0f); }
    /// Clip names of the graph's states, in order.
    std::vector<std::string> animationClips() const;

    /// Advances the clock by dt, then takes at most one transition whose conditions hold
    /// (consuming the triggers it tests), then tells the pose drivers.
    void Evaluate(float dt);
    /// Raised after each Evaluate with its dt.
    Event<float> onEvaluated;

    // Scene-wiring forms.
    void SetTriggerByName(std::string name) { SetTrigger(name); }
    void ResetTriggerByName(std::string name) { ResetTrigger(name); }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    struct Value {
        float f = 0;
        bool b = false;
    };
    int Index(std::string_view name, AnimatorParameterType want, bool allowTrigger, const char* op) const;
    void Warn(const std::string& key, const std::string& text) const;
    void ResolveGraphField();

    // The graph's transitions with states and parameters as indices, so a frame's
    // evaluation compares numbers, not names.
    struct Condition {
        size_t parameter = 0;
        ConditionMode mode = ConditionMode::If;
        float threshold = 0;
        bool trigger = false;
    };
    struct Transition {
        int from = kAnyState;  // kAnyState, kNoState (a name the graph lacks) or an index
        int to = 0;
        float exitTime = -1;
        std::vector<Condition> conditions;
    };
    static constexpr int kAnyState = -1, kNoState = -2;
    void Compile();
    bool ConditionHolds(const Condition& c) const;

    nlohmann::json _graphField = "BlockCharacter";  // a graph name or an inline graph
    std::vector<Transition> _transitions;
    std::shared_ptr<const AnimatorGraph> _graph;
    std::vector<Value> _values;
    std::string _stateName;
    const AnimatorState* _state = nullptr;
    float _stateTime = 0;
    bool _graphSet = false;
    mutable std::set<std::string, std::less<>> _warned;
};

}  // namespace brisko
