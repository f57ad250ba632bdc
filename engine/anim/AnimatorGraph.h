// What an animator runs: its parameters, its states and the transitions between them.
// Graphs are data: built in code (the block character's) or read from JSON.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

enum class AnimatorParameterType { Float, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0.0f;
    bool defaultBool = false;
};

struct AnimatorState {
    std::string name;
    /// Name of the clip the state plays (the state's own name when empty).
    std::string clip;
    float length = 1.0f;  // seconds for one pass, at speed 1
    bool loop = true;
    float speed = 1.0f;
    const std::string& clipName() const { return clip.empty() ? name : clip; }
};

enum class ConditionMode { If, IfNot, Greater, Less };

/// One test of a transition: a bool or trigger is set (If) or clear (IfNot); a float is
/// above (Greater) or below (Less) the threshold.
struct AnimatorCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    std::string from;  // empty: from any state (never into the state it is in)
    std::string to;
    std::vector<AnimatorCondition> conditions;
    /// When >= 0, the transition waits until the state's normalised time reaches it.
    float exitTime = -1.0f;
};

class AnimatorGraph {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;  // the first is the default state
    std::vector<AnimatorTransition> transitions;

    const AnimatorParameter* FindParameter(std::string_view n) const;
    const AnimatorState* FindState(std::string_view n) const;
    /// Clip names of the states, in state order, each once.
    std::vector<std::string> ClipNames() const;

    /// Reads {"parameters": [{"name", "type": "Float|Bool|Trigger", "default"}],
    /// "states": [{"name", "clip", "length", "loop", "speed"}], "transitions": [{"from",
    /// "to", "conditions": [{"parameter", "mode": "If|IfNot|Greater|Less", "threshold"}],
    /// "exitTime"}]}. Throws std::runtime_error with the reason for a malformed document.
    static std::shared_ptr<const AnimatorGraph> FromJson(const nlohmann::json& doc, std::string name = "");

    /// Graphs known by name ("BlockCharacter" is always there).
    static void Register(std::shared_ptr<const AnimatorGraph> graph);
    static std::shared_ptr<const AnimatorGraph> Find(std::string_view name);

    /// The block character: "Run" and "Jump" (bool) and "Blend" (float, -1..1, the turn);
    /// states "Idle", "Run" and "Jump".
    static std::shared_ptr<const AnimatorGraph> BlockCharacter();
};

}  // namespace brisko
