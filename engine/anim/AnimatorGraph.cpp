/*
 * Turns JSON into immutable animator graphs and keeps a table of them by name. FromJson reads
 * parameters, then states, then transitions, because each transition is checked against the names
 * read before it; any mistake throws std::runtime_error and no graph comes back. Graphs are handed
 * out as shared pointers to const, so many animators can use one. Find serves the built-in
 * "BlockCharacter" graph, parsed on first use, and otherwise looks among those given to Register.
 */
#include "engine/anim/AnimatorGraph.h"

#include <cmath>
#include <map>
#include <stdexcept>

namespace brisko {

using nlohmann::json;

// Points into the parameters vector, or is null. Animator::Compile subtracts the vector's start
// from it to get an index, so it must not point to a copy; adding parameters may invalidate it.
const AnimatorParameter* AnimatorGraph::FindParameter(std::string_view n) const {
    for (auto& p : parameters)
        if (p.name == n) return &p;
    return nullptr;
}

const AnimatorState* AnimatorGraph::FindState(std::string_view n) const {
    for (auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

// Keeps the first appearance of each clip and drops repeats, so two states sharing a clip list it
// once.
std::vector<std::string> AnimatorGraph::ClipNames() const {
    std::vector<std::string> out;
    for (auto& s : states) {
        bool seen = false;
        for (auto& c : out) seen = seen || c == s.clipName();
        if (!seen) out.push_back(s.clipName());
    }
    return out;
}

namespace {

// A missing key, another type and an empty string all throw the same message; where names the
// offending item in it.
std::string RequireString(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
        throw std::runtime_error(where + " needs a non-empty string \"" + key + "\"");
    return it->get<std::string>();
}

// Only a missing key gives the fallback. A key that is present with the wrong type throws, so a
// typing mistake is not hidden behind a default.
float OptionalFloat(const json& j, const char* key, float fallback, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) throw std::runtime_error(where + ": \"" + key + "\" must be a number");
    float v = it->get<float>();
    if (!std::isfinite(v)) throw std::runtime_error(where + ": \"" + key + "\" must be finite");
    return v;
}

bool OptionalBool(const json& j, const char* key, bool fallback, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_boolean()) throw std::runtime_error(where + ": \"" + key + "\" must be true or false");
    return it->get<bool>();
}

const json& OptionalArray(const json& j, const char* key) {
    // Static because a reference is returned: a local empty array would be gone by the time the
    // caller loops over it.
    static const json empty = json::array();
    auto it = j.find(key);
    if (it == j.end()) return empty;
    if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" must be a list");
    return *it;
}

}  // namespace

std::shared_ptr<const AnimatorGraph> AnimatorGraph::FromJson(const json& doc, std::string name) {
    if (!doc.is_object()) throw std::runtime_error("an animator graph must be a JSON object");
    auto g = std::make_shared<AnimatorGraph>();
    // A string "name" in the document wins over the argument; a name of another type is ignored
    // rather than refused.
    g->name = doc.contains("name") && doc["name"].is_string() ? doc["name"].get<std::string>() : std::move(name);

    for (auto& p : OptionalArray(doc, "parameters")) {
        if (!p.is_object()) throw std::runtime_error("a parameter must be an object");
        AnimatorParameter ap;
        ap.name = RequireString(p, "name", "a parameter");
        std::string where = "parameter " + ap.name;
        std::string type = RequireString(p, "type", where);
        if (type == "Float") {
            ap.type = AnimatorParameterType::Float;
            ap.defaultFloat = OptionalFloat(p, "default", 0.0f, where);
        } else if (type == "Bool") {
            ap.type = AnimatorParameterType::Bool;
            ap.defaultBool = OptionalBool(p, "default", false, where);
        } else if (type == "Trigger") {
            ap.type = AnimatorParameterType::Trigger;
        } else {
            throw std::runtime_error(where + ": unknown type \"" + type + "\"");
        }
        // Tested before the push, or the parameter would find itself. Names must be unique because
        // lookup stops at the first match.
        if (g->FindParameter(ap.name)) throw std::runtime_error(where + " is declared twice");
        g->parameters.push_back(std::move(ap));
    }

    for (auto& s : OptionalArray(doc, "states")) {
        if (!s.is_object()) throw std::runtime_error("a state must be an object");
        AnimatorState st;
        st.name = RequireString(s, "name", "a state");
        std::string where = "state " + st.name;
        // "clip" may be left out, but if given it must be a non-empty string.
        if (s.contains("clip")) st.clip = RequireString(s, "clip", where);
        st.length = OptionalFloat(s, "length", 1.0f, where);
        // The length divides the clock in Animator::normalizedTime, so 0 cannot be let through.
        if (st.length <= 0) throw std::runtime_error(where + ": \"length\" must be above 0");
        st.loop = OptionalBool(s, "loop", true, where);
        st.speed = OptionalFloat(s, "speed", 1.0f, where);
        if (g->FindState(st.name)) throw std::runtime_error(where + " is declared twice");
        g->states.push_back(std::move(st));
    }
    // The first state is the one an animator starts in, so there must be one.
    if (g->states.empty()) throw std::runtime_error("an animator graph needs at least one state");

    for (auto& t : OptionalArray(doc, "transitions")) {
        if (!t.is_object()) throw std::runtime_error("a transition must be an object");
        AnimatorTransition tr;
        // A missing or empty "from" leaves tr.from empty, which stands for any state and skips the
        // lookup below.
        if (t.contains("from")) {
            if (!t["from"].is_string()) throw std::runtime_error("a transition's \"from\" must be a string");
            tr.from = t["from"].get<std::string>();
        }
        tr.to = RequireString(t, "to", "a transition");
        std::string where = "transition " + (tr.from.empty() ? std::string("(any)") : tr.from) + " -> " + tr.to;
        if (!tr.from.empty() && !g->FindState(tr.from)) throw std::runtime_error(where + ": no state " + tr.from);
        if (!g->FindState(tr.to)) throw std::runtime_error(where + ": no state " + tr.to);
        // The default of -1 means the transition does not wait for the clock, since
        // Animator::Evaluate tests exitTime only from 0 up.
        tr.exitTime = OptionalFloat(t, "exitTime", -1.0f, where);
        for (auto& c : OptionalArray(t, "conditions")) {
            if (!c.is_object()) throw std::runtime_error(where + ": a condition must be an object");
            AnimatorCondition ac;
            ac.parameter = RequireString(c, "parameter", where);
            const AnimatorParameter* p = g->FindParameter(ac.parameter);
            if (!p) throw std::runtime_error(where + ": no parameter " + ac.parameter);
            std::string mode = RequireString(c, "mode", where);
            static const std::map<std::string, ConditionMode> modes = {
                {"If", ConditionMode::If}, {"IfNot", ConditionMode::IfNot},
                {"Greater", ConditionMode::Greater}, {"Less", ConditionMode::Less}};
            auto m = modes.find(mode);
            if (m == modes.end()) throw std::runtime_error(where + ": unknown condition mode \"" + mode + "\"");
            ac.mode = m->second;
            bool numeric = ac.mode == ConditionMode::Greater || ac.mode == ConditionMode::Less;
            // Greater and Less need a Float; If and IfNot need a Bool or Trigger. "Greater" on a
            // Bool compares true with false and throws, and so does "If" on a Float (false with
            // true), while "If" on a Trigger passes (false with false).
            if (numeric != (p->type == AnimatorParameterType::Float))
                throw std::runtime_error(where + ": mode " + mode + " does not fit parameter " + ac.parameter);
            ac.threshold = OptionalFloat(c, "threshold", 0.0f, where);
            tr.conditions.push_back(std::move(ac));
        }
        g->transitions.push_back(std::move(tr));
    }
    return g;
}

namespace {
// A static inside a function is built on first call, so Register works even from another file's
// static initialisation. std::less<> lets Find search by string_view without making a string.
std::map<std::string, std::shared_ptr<const AnimatorGraph>, std::less<>>& Graphs() {
    static std::map<std::string, std::shared_ptr<const AnimatorGraph>, std::less<>> graphs;
    return graphs;
}
}  // namespace

void AnimatorGraph::Register(std::shared_ptr<const AnimatorGraph> graph) {
    // Null and unnamed graphs are ignored, and a second graph of the same name replaces the first;
    // animators that hold the old one keep it alive. std::move is only a cast here, so graph->name
    // can still be read as the key.
    if (graph && !graph->name.empty()) Graphs()[graph->name] = std::move(graph);
}

std::shared_ptr<const AnimatorGraph> AnimatorGraph::Find(std::string_view name) {
    // Tested before the table, so a graph registered under this name does not replace the built-in
    // one.
    if (name == "BlockCharacter") return BlockCharacter();
    auto it = Graphs().find(name);
    return it == Graphs().end() ? nullptr : it->second;
}

// Parsed once and shared by later calls. The order of transitions matters: on leaving Jump with
// Run set, both the Run and the Idle transition hold, and Run is taken because it is listed first.
std::shared_ptr<const AnimatorGraph> AnimatorGraph::BlockCharacter() {
    // Jump wins from anywhere; on the ground the run flag picks Run or Idle.
    static const std::shared_ptr<const AnimatorGraph> graph = FromJson(json::parse(R"({
        "name": "BlockCharacter",
        "parameters": [
            {"name": "Run", "type": "Bool"},
            {"name": "Jump", "type": "Bool"},
            {"name": "Blend", "type": "Float"}
        ],
        "states": [
            {"name": "Idle", "length": 2.4, "loop": true},
            {"name": "Run", "length": 0.6, "loop": true},
            {"name": "Jump", "length": 0.5, "loop": false}
        ],
        "transitions": [
            {"to": "Jump", "conditions": [{"parameter": "Jump", "mode": "If"}]},
            {"from": "Jump", "to": "Run", "conditions": [{"parameter": "Jump", "mode": "IfNot"}, {"parameter": "Run", "mode": "If"}]},
            {"from": "Jump", "to": "Idle", "conditions": [{"parameter": "Jump", "mode": "IfNot"}]},
            {"from": "Idle", "to": "Run", "conditions": [{"parameter": "Run", "mode": "If"}]},
            {"from": "Run", "to": "Idle", "conditions": [{"parameter": "Run", "mode": "IfNot"}]}
        ]
    })"));
    return graph;
}

}  // namespace brisko
