/*
 * Runs Animator state machines on small JSON graphs and checks parameters, transitions, clocks and
 * the refusal of bad input. Parameters are set first; then a step of time, given straight to
 * Evaluate or through a world frame, tests the transitions and moves the clock of the current
 * state. The first tests share the door graph, where a trigger and an unlocked bool lead from Shut
 * to Swing. The later ones use the BlockCharacter graph or graphs written in scene documents.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimTypes.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"

using namespace brisko;
using nlohmann::json;

namespace {

// Two states and a trigger between them; B falls back to A once it has played through.
const char* kGraph = R"({
    "name": "Door",
    "parameters": [
        {"name": "Open", "type": "Trigger"},
        {"name": "Locked", "type": "Bool", "default": true},
        {"name": "Speed", "type": "Float", "default": 0.5}
    ],
    "states": [{"name": "Shut", "length": 1.0}, {"name": "Swing", "clip": "swing_clip", "length": 0.5, "loop": false}],
    "transitions": [
        {"from": "Shut", "to": "Swing", "conditions": [{"parameter": "Open", "mode": "If"}, {"parameter": "Locked", "mode": "IfNot"}]},
        {"from": "Swing", "to": "Shut", "exitTime": 1.0}
    ]
})";

// Replaces the graph a new Animator starts with, so the test runs on the given document alone. The
// component belongs to an object in w, so the pointer is good only while both exist.
Animator* MakeAnimator(World& w, const char* graph = kGraph) {
    auto* a = w.CreateGameObject("door")->AddComponent<Animator>();
    a->SetGraph(AnimatorGraph::FromJson(json::parse(graph)));
    return a;
}

}  // namespace

TEST(Animator, ParametersStartAtDefaultsAndKeepWhatIsSet) {
    World w;
    auto* a = MakeAnimator(w);
    EXPECT_TRUE(a->GetBool("Locked"));
    EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 0.5f);
    EXPECT_FALSE(a->GetBool("Open"));
    a->SetBool("Locked", false);
    a->SetFloat("Speed", -2.25f);
    EXPECT_FALSE(a->GetBool("Locked"));
    EXPECT_FLOAT_EQ(a->GetFloat("Speed"), -2.25f);
    EXPECT_EQ(a->currentStateName(), "Shut");
    // Shut names no clip, so its state name is listed in place of one; Swing lists swing_clip
    // instead of its own name.
    EXPECT_EQ(a->animationClips(), (std::vector<std::string>{"Shut", "swing_clip"}));
}

TEST(Animator, UnknownNamesAndWrongTypesChangeNothingAndWarnOnce) {
    World w;
    auto* a = MakeAnimator(w);
    ScopedLogCapture cap;
    for (int i = 0; i < 3; ++i) {
        a->SetFloat("Nope", 1.0f);
        a->SetBool("Nope", true);
        a->SetTrigger("Nope");
        a->ResetTrigger("Nope");
    }
    EXPECT_FLOAT_EQ(a->GetFloat("Nope"), 0.0f);
    EXPECT_FALSE(a->GetBool("Nope"));
    EXPECT_FALSE(a->HasParameter("Nope"));
    // Twelve setter calls and three reads of Nope share this one warning. The count is taken
    // before the type errors below, which log warnings of their own.
    EXPECT_EQ(cap->Count(LogLevel::Warning), 1u) << "one line per unknown name, not one per call";
    EXPECT_TRUE(cap->Contains(LogLevel::Warning, "no parameter \"Nope\""));

    // A float written to a bool, a trigger set on a bool, a non-finite float: ignored.
    a->SetFloat("Locked", 3.0f);
    a->SetTrigger("Locked");
    a->SetFloat("Speed", std::nanf(""));
    EXPECT_TRUE(a->GetBool("Locked"));
    EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 0.5f);
    EXPECT_TRUE(cap->Contains(LogLevel::Warning, "does not fit"));

    // No graph at all: everything reads as zero, nothing runs.
    auto* bare = w.CreateGameObject("bare")->AddComponent<Animator>();
    // A new Animator already holds a graph with a Run parameter, so that graph has to be taken
    // away first; otherwise SetBool below would find its parameter.
    bare->SetGraph(nullptr);
    bare->SetBool("Run", true);
    bare->Play("Run");
    w.Step(2, 0.02);
    EXPECT_EQ(bare->currentStateName(), "");
    EXPECT_FALSE(bare->GetBool("Run"));
}

TEST(Animator, TriggerIsConsumedByTheTransitionThatFires) {
    World w;
    auto* a = MakeAnimator(w);
    a->SetTrigger("Open");
    a->Evaluate(0.1f);
    // Held while locked: the trigger waits, set, until the transition can take it.
    EXPECT_EQ(a->currentStateName(), "Shut");
    EXPECT_TRUE(a->GetBool("Open"));
    a->SetBool("Locked", false);
    a->Evaluate(0.1f);
    EXPECT_EQ(a->currentStateName(), "Swing");
    EXPECT_FALSE(a->GetBool("Open")) << "the firing transition consumed the trigger";
    // The step that fires the transition does not spend its 0.1 s in the new state: Swing starts
    // at 0, not at 0.1 / 0.5 = 0.2.
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.0f);

    // ResetTrigger takes back a trigger that nothing used.
    a->SetTrigger("Open");
    a->ResetTrigger("Open");
    EXPECT_FALSE(a->GetBool("Open"));
}

TEST(Animator, ClockExitTimeAndPlay) {
    World w;
    auto* a = MakeAnimator(w);
    a->SetBool("Locked", false);
    a->SetTrigger("Open");
    a->Evaluate(0.0f);
    ASSERT_EQ(a->currentStateName(), "Swing");
    // 0.5 s state: 0.25 s is half-way; the exit time of 1 is reached at 0.5 s.
    a->Evaluate(0.25f);
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);
    // Speed scales the step: 0.125 s at speed 2 counts as 0.25 s, which takes Swing from 0.25 s to
    // its full 0.5 s and fires the exit.
    a->speed = 2.0f;
    a->Evaluate(0.125f);
    EXPECT_EQ(a->currentStateName(), "Shut");

    a->speed = 1.0f;
    // Play enters Swing although Open is not set. Its last argument is normalized, so 0.3 means
    // 0.15 s into the state and reads back unchanged.
    a->Play("Swing", 0, 0.3f);
    EXPECT_EQ(a->currentStateName(), "Swing");
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.3f);

    ScopedLogCapture cap;
    a->Play("Swing", 1, 0.0f);   // no such layer
    a->Play("", 0, 0.9f);        // no such state
    // Layer -1 is accepted as well as 0, and the bad time logs nothing: the two warnings come from
    // the calls above.
    a->Play("Shut", -1, std::nanf(""));
    EXPECT_EQ(a->currentStateName(), "Shut");
    EXPECT_FLOAT_EQ(a->normalizedTime(), 0.0f) << "a non-finite time starts the state at 0";
    EXPECT_EQ(cap->Count(LogLevel::Warning), 2u);
}

// In a world nobody sees, a culled animator stands still in the frame loop; one that
// always animates, and any animator in a seen world, runs its clock.
TEST(Animator, CullingStopsTheClockOnlyInAWorldNobodySees) {
    for (bool unseen : {false, true}) {
        World w;
        w.SetUnseen(unseen);
        Animator* always = MakeAnimator(w);
        Animator* culled = MakeAnimator(w);
        culled->cullingMode = AnimatorCullingMode::CullCompletely;
        int evaluated = 0;
        culled->onEvaluated.AddListener([&](float) { ++evaluated; });
        w.Step(30, 0.01);  // 0.3 s of the 1 s "Shut" state
        EXPECT_NEAR(always->normalizedTime(), 0.3f, 0.02f) << "unseen " << unseen;
        EXPECT_NEAR(culled->normalizedTime(), unseen ? 0.0f : 0.3f, 0.02f) << "unseen " << unseen;
        // No calls at all in the unseen world: culling skips the evaluation altogether rather than
        // running it with no time.
        EXPECT_EQ(evaluated > 0, !unseen);
    }
}

TEST(Animator, BlockCharacterGraphFollowsRunAndJump) {
    World w;
    auto* a = w.CreateGameObject("model")->AddComponent<Animator>();  // BlockCharacter by default
    ASSERT_NE(a->graph(), nullptr);
    EXPECT_EQ(a->graph()->name, "BlockCharacter");
    struct Step {
        bool run, jump;
        const char* state;
    };
    // The rows run in order on one animator, each starting in the state the last one left, and one
    // frame must be enough for each change. Jump wins when both flags are set; once it is cleared,
    // the run flag picks Run (fifth row) or Idle (last row).
    const Step steps[] = {{false, false, "Idle"}, {true, false, "Run"}, {true, true, "Jump"},
                          {true, true, "Jump"},   {true, false, "Run"}, {false, true, "Jump"},
                          {false, false, "Idle"}};
    for (const auto& s : steps) {
        a->SetBool("Run", s.run);
        a->SetBool("Jump", s.jump);
        w.Frame(0.02);
        EXPECT_EQ(a->currentStateName(), s.state) << "run=" << s.run << " jump=" << s.jump;
    }
    // The animator runs in LateUpdate: 10 frames of 0.06 s in Run pass one 0.6 s cycle.
    a->SetBool("Run", true);
    // This frame only makes the change from Idle and leaves Run at 0. Were its 0.02 s counted too,
    // the result below would be 0.62 / 0.6, about 1.033, far outside the tolerance.
    w.Frame(0.02);
    ASSERT_EQ(a->currentStateName(), "Run");
    w.Step(10, 0.06);
    EXPECT_NEAR(a->normalizedTime(), 1.0f, 1e-5f);
}

TEST(Animator, MalformedGraphsAreRefusedWithTheReason) {
    struct Case {
        const char* doc;
        const char* reason;
    };
    const Case cases[] = {
        {R"([1, 2])", "must be a JSON object"},
        {R"({"states": []})", "at least one state"},
        {R"({"states": [{"name": "A", "length": 0}]})", "above 0"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "declared twice"},
        {R"({"parameters": [{"name": "P", "type": "Int"}], "states": [{"name": "A"}]})", "unknown type"},
        {R"({"states": [{"name": "A"}], "transitions": [{"to": "B"}]})", "no state B"},
        {R"({"states": [{"name": "A"}], "transitions": [{"to": "A", "conditions": [{"parameter": "X", "mode": "If"}]}]})",
         "no parameter X"},
        {R"({"parameters": [{"name": "F", "type": "Float"}], "states": [{"name": "A"}],
             "transitions": [{"to": "A", "conditions": [{"parameter": "F", "mode": "If"}]}]})",
         "does not fit"},
    };
    for (const auto& c : cases) {
        // Each document is valid JSON, so the refusal has to come from FromJson, as a
        // std::runtime_error whose text holds the reason. ADD_FAILURE does not end the test, so
        // the remaining cases still run after an accepted graph.
        try {
            AnimatorGraph::FromJson(json::parse(c.doc));
            ADD_FAILURE() << "accepted " << c.doc;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(Animator, SceneFieldNamesOrCarriesTheGraph) {
    RegisterCoreTypes();
    RegisterAnimTypes();
    World w;
    ScopedLogCapture cap;
    w.LoadSceneNow(json::parse(R"({"objects": [
        {"name": "a", "components": [{"type": "Animator", "graph": "BlockCharacter"}]},
        {"name": "b", "components": [{"type": "Animator", "graph": {"states": [{"name": "Only"}]}}]},
        {"name": "c", "components": [{"type": "Animator", "graph": "Missing"}]},
        {"name": "d", "components": [{"type": "Animator", "graph": {"states": "x"}}]}
    ]})"), "anim", -1);
    EXPECT_EQ(w.Find("a")->GetComponent<Animator>()->currentStateName(), "Idle");
    EXPECT_EQ(w.Find("b")->GetComponent<Animator>()->currentStateName(), "Only");
    // A graph that cannot be found or read leaves null, not the default BlockCharacter, and the
    // rest of the scene still loads.
    EXPECT_EQ(w.Find("c")->GetComponent<Animator>()->graph(), nullptr);
    EXPECT_EQ(w.Find("d")->GetComponent<Animator>()->graph(), nullptr);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "no animator graph named \"Missing\""));
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "bad animator graph"));
    w.Step(3, 0.02);  // graphless animators run harmlessly
}
