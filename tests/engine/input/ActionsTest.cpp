/*
 * Drives input actions end to end: simulated devices change state, a world frame applies those
 * changes, and the started, performed and canceled events that follow are compared as lines of
 * text. The fixture tests share one JSON document and one recorder, and mostly repeat the same
 * step: change a device, run a frame, take the lines. Device changes reach the actions when a
 * frame runs, whereas disabling a map reports at once. The document tests load JSON of their own
 * to check look-up, copying, error messages and warnings, a map that outlives its world, and
 * pointer and touch bindings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/InputActions.h"
#include "engine/input/InputSystem.h"

using namespace brisko;

namespace {

// A small document: one map with every kind of action the game uses.
const char* kDoc = R"json({
  "name": "Test",
  "futureMember": {"ignored": true},
  "maps": [{
    "name": "Main", "id": "m1", "unknown": 3,
    "actions": [
      {"name": "Move", "type": "Value", "id": "a1", "expectedControlType": "Vector2", "initialStateCheck": true},
      {"name": "Jump", "type": "Button", "id": "a2", "expectedControlType": "Button"},
      {"name": "Sprint", "type": "PassThrough", "id": "a3"},
      {"name": "Use", "type": "Button", "id": "a4", "expectedControlType": "Button"},
      {"name": "Both", "type": "Button", "id": "a5", "expectedControlType": "Button", "interactions": "Press(behavior=2)"},
      {"name": "OnRelease", "type": "Button", "id": "a6", "expectedControlType": "Button"},
      {"name": "Stick", "type": "Value", "id": "a7", "expectedControlType": "Vector2"}
    ],
    "bindings": [
      {"name": "WASD", "path": "2DVector", "action": "Move", "isComposite": true},
      {"name": "up", "path": "<Keyboard>/w", "action": "Move", "groups": "KeyboardMouse", "isPartOfComposite": true},
      {"name": "down", "path": "<Keyboard>/s", "action": "Move", "groups": "KeyboardMouse", "isPartOfComposite": true},
      {"name": "left", "path": "<Keyboard>/a", "action": "Move", "groups": "KeyboardMouse", "isPartOfComposite": true},
      {"name": "right", "path": "<Keyboard>/d", "action": "Move", "groups": "KeyboardMouse", "isPartOfComposite": true},
      {"path": "<Gamepad>/leftStick", "action": "Move", "groups": "Gamepad", "processors": "StickDeadzone"},
      {"path": "<Keyboard>/space", "action": "Jump", "groups": "KeyboardMouse"},
      {"path": "<Gamepad>/buttonSouth", "action": "Jump", "groups": "Gamepad"},
      {"path": "<Keyboard>/leftShift", "action": "Sprint", "groups": "KeyboardMouse"},
      {"path": "<Keyboard>/e", "action": "Use", "interactions": "Press"},
      {"path": "<Mouse>/rightButton", "action": "Both"},
      {"path": "<Keyboard>/r", "action": "OnRelease", "interactions": "Press(behavior=1)"},
      {"path": "<Gamepad>/rightStick", "action": "Stick", "processors": "InvertVector2(invertX=false),ScaleVector2(x=2,y=3)"}
    ]
  }],
  "controlSchemes": [
    {"name": "KeyboardMouse", "bindingGroup": "KeyboardMouse", "devices": [
      {"devicePath": "<Keyboard>", "isOptional": false}, {"devicePath": "<Mouse>", "isOptional": false}]},
    {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"devicePath": "<Gamepad>", "isOptional": true}]}
  ]
})json";

// Turns notifications into text, in one log shared by the watched actions, so a test also checks
// the order between actions. The listeners keep this recorder's address, so it must stay in place
// for as long as a watched action can still notify.
struct Recorder {
    std::vector<std::string> log;
    void Watch(InputAction& a) {
        auto rec = [this](const CallbackContext& c) {
            // Buttons are read as vectors too, so one format serves every kind of action: a
            // pressed button shows as (1,0) and a released one as (0,0).
            Vector2 v = c.ReadValue<Vector2>();
            char buf[96];
            // %g drops trailing zeros, which keeps the expected lines short: 1.0f prints as 1 and
            // -1.5f as -1.5.
            std::snprintf(buf, sizeof buf, "%s %s (%g,%g)", c.action->name().c_str(), ToString(c.phase), v.x, v.y);
            log.emplace_back(buf);
        };
        // The same listener goes on all three events; the phase in the text tells them apart.
        a.started.AddListener(rec);
        a.performed.AddListener(rec);
        a.canceled.AddListener(rec);
    }
    // Empties the log as it returns it, so a comparison covers just what came since the last call.
    // A step that leaves out Take passes its lines on to the next comparison.
    std::vector<std::string> Take() {
        auto out = log;
        log.clear();
        return out;
    }
};

using Lines = std::vector<std::string>;

// Member order matters: input is made from world and map from asset, and members are initialized
// in the order they are declared. Googletest builds a new fixture for each test, so held keys,
// masks and log lines do not carry over.
struct ActionsFixture : ::testing::Test {
    World world;
    InputSystem& input = InputSystem::Ensure(world);
    std::unique_ptr<InputActionAsset> asset = InputActionAsset::FromJson(std::string_view(kDoc));
    // With true, a name that is not found throws InputNotFoundError instead of giving null, so the
    // result can be dereferenced directly. A() below relies on the same rule for actions.
    InputActionMap& map = *asset->FindActionMap("Main", true);
    Recorder rec;
    void Frame() { world.Frame(1.0 / 60); }
    InputAction& A(const char* name) { return *map.FindAction(name, true); }
};

}  // namespace

// Takes Move from rest through one key, two keys and back to rest. The composite joins four keys
// into one vector, with w as +y and d as +x.
TEST_F(ActionsFixture, ValueActionStartsPerformsOnChangesAndCancelsWithZero) {
    rec.Watch(A("Move"));
    map.Enable();
    input.keyboard().Press("w");
    Frame();
    EXPECT_EQ(rec.Take(), (Lines{"Move Started (0,1)", "Move Performed (0,1)"}));
    EXPECT_EQ(A("Move").phase(), InputActionPhase::Performed);

    Frame();  // nothing changed: no notification
    EXPECT_TRUE(rec.Take().empty());

    input.keyboard().Press("d");
    Frame();
    auto got = rec.Take();
    ASSERT_EQ(got.size(), 1u);
    // Both keys together give a vector of length 1, so each part is 1/√2, about 0.7071. rfind from
    // position 0 matches at the start of the string only, which leaves the last printed digits out
    // of the test.
    EXPECT_EQ(got[0].rfind("Move Performed (0.707", 0), 0u) << got[0];

    input.keyboard().Release("w");
    input.keyboard().Release("d");
    Frame();
    // The two releases are applied in order: first (1,0), then rest.
    EXPECT_EQ(rec.Take(), (Lines{"Move Performed (1,0)", "Move Canceled (0,0)"}));
    // The map is still enabled, so a canceled action goes back to Waiting; Disabled is the phase
    // after the map is turned off.
    EXPECT_EQ(A("Move").phase(), InputActionPhase::Waiting);
    EXPECT_EQ(A("Move").ReadValue<Vector2>(), (Vector2{0, 0}));
}

// Compares five ways of reporting the same press and release. A plain button starts and performs
// on the press and cancels on the release.
TEST_F(ActionsFixture, ButtonPassThroughAndPressInteractions) {
    for (auto* n : {"Jump", "Sprint", "Use", "Both", "OnRelease"}) rec.Watch(A(n));
    map.Enable();
    auto& kb = input.keyboard();

    kb.Press("space");
    Frame();
    EXPECT_TRUE(A("Jump").WasPressedThisFrame());
    EXPECT_TRUE(A("Jump").triggered());
    // The key is still down but did not change in this frame, so IsPressed stays true while
    // WasPressedThisFrame turns false.
    Frame();
    EXPECT_TRUE(A("Jump").IsPressed());
    EXPECT_FALSE(A("Jump").WasPressedThisFrame());
    kb.Release("space");
    Frame();
    EXPECT_TRUE(A("Jump").WasReleasedThisFrame());
    EXPECT_EQ(rec.Take(), (Lines{"Jump Started (1,0)", "Jump Performed (1,0)", "Jump Canceled (0,0)"}));

    kb.Press("leftShift");
    Frame();
    kb.Release("leftShift");
    Frame();
    // A pass-through action has no start or cancel: each change is a Performed, even the one back
    // to zero.
    EXPECT_EQ(rec.Take(), (Lines{"Sprint Performed (1,0)", "Sprint Performed (0,0)"}));

    // Press: on press only; Press(behavior=2): press and release; behavior=1: release only.
    kb.Press("e");
    // Both has its interaction on the action in the document, while Use and OnRelease have theirs
    // on the binding; this step covers both places.
    input.mouse().Press(MouseButton::Right);
    kb.Press("r");
    Frame();
    // OnRelease starts with the press but holds back its Performed until the key goes up.
    EXPECT_EQ(rec.Take(), (Lines{"Use Started (1,0)", "Use Performed (1,0)", "Both Started (1,0)",
                               "Both Performed (1,0)", "OnRelease Started (1,0)"}));
    kb.Release("e");
    input.mouse().Release(MouseButton::Right);
    kb.Release("r");
    Frame();
    // Where the release itself performs, that Performed ends the press and no Canceled follows.
    // Use performs on the press alone, so its release cancels.
    EXPECT_EQ(rec.Take(), (Lines{"Use Canceled (0,0)", "Both Performed (0,0)", "OnRelease Performed (0,0)"}));

    // A press and a release between two frames are both seen.
    kb.Press("space");
    // Space ends the frame as it began it, up. Comparing only the state at each frame would report
    // nothing, so the changes have to be applied one by one.
    kb.Release("space");
    Frame();
    EXPECT_EQ(rec.Take(), (Lines{"Jump Started (1,0)", "Jump Performed (1,0)", "Jump Canceled (0,0)"}));
}

TEST_F(ActionsFixture, InitialStateCheckAndDisableCancels) {
    rec.Watch(A("Move"));
    rec.Watch(A("Jump"));
    input.keyboard().Press("a");
    input.keyboard().Press("space");
    // This frame uses up the two presses before the map is enabled. The keys are then merely held,
    // with no change left to report, which is what separates Move, with its initialStateCheck,
    // from Jump.
    Frame();
    map.Enable();
    Frame();
    // Move checks its controls at once; Jump waits for the key to change.
    EXPECT_EQ(rec.Take(), (Lines{"Move Started (-1,0)", "Move Performed (-1,0)"}));
    // Jump never started, so letting go of its key must not produce a Canceled.
    input.keyboard().Release("space");
    Frame();
    EXPECT_TRUE(rec.Take().empty());

    map.Disable();
    // No frame runs between Disable and this check: the cancel is sent from within Disable.
    EXPECT_EQ(rec.Take(), (Lines{"Move Canceled (0,0)"}));
    EXPECT_EQ(A("Move").phase(), InputActionPhase::Disabled);
    input.keyboard().Release("a");
    Frame();
    EXPECT_TRUE(rec.Take().empty());
}

TEST_F(ActionsFixture, ProcessorsAndGamepadSticks) {
    rec.Watch(A("Move"));
    map.Enable();
    // The pad arrives after the map was enabled, so the map must also take up devices that are
    // added later.
    Gamepad& pad = input.AddGamepad();
    Frame();
    // The dead zone starts at 0.125 and the divisor 0.8 puts its outer edge at 0.925. A push of
    // 0.95 would scale to 0.825 / 0.8, about 1.03, and is cut to 1.
    struct Case {
        Vector2 stick;
        Vector2 want;
    } cases[] = {
        {{0.1f, 0.0f}, {0, 0}},           // inside the dead zone
        {{0.525f, 0.0f}, {0.5f, 0}},      // (0.525 - 0.125) / 0.8
        {{0.0f, -0.95f}, {0, -1}},        // beyond the outer edge: full length
    };
    for (auto& c : cases) {
        pad.SetLeftStick(c.stick);
        Frame();
        Vector2 v = A("Move").ReadValue<Vector2>();
        EXPECT_NEAR(v.x, c.want.x, 1e-5f);
        EXPECT_NEAR(v.y, c.want.y, 1e-5f);
    }
    A("Stick").Enable();
    pad.SetRightStick({0.5f, 0.5f});
    Frame();
    // The inversion leaves x alone and flips y, giving (0.5,-0.5); the scale by 2 and 3 then gives
    // (1,-1.5).
    EXPECT_EQ(A("Stick").ReadValue<Vector2>(), (Vector2{1.0f, -1.5f}));
}

TEST_F(ActionsFixture, SchemeMasksHideTheOtherSchemesBindings) {
    rec.Watch(A("Jump"));
    rec.Watch(A("Use"));
    map.Enable();
    Gamepad& pad = input.AddGamepad();
    asset->SetBindingMask(InputBinding::MaskByGroup("Gamepad"));
    input.keyboard().Press("space");
    Frame();
    EXPECT_TRUE(rec.Take().empty());  // the keyboard's jump is hidden
    pad.SetButton(GamepadButton::South, true);
    input.keyboard().Press("e");  // in no group: every scheme keeps it
    Frame();
    EXPECT_EQ(rec.Take(), (Lines{"Jump Started (1,0)", "Jump Performed (1,0)", "Use Started (1,0)",
                               "Use Performed (1,0)"}));

    // Switching the mask while only the pad holds Jump releases it.
    input.keyboard().Release("space");
    // Space has to be up before the mask changes, so that no binding shown by the next mask can
    // still hold Jump.
    Frame();
    EXPECT_TRUE(rec.Take().empty());
    asset->SetBindingMask(InputBinding::MaskByGroup("KeyboardMouse"));
    Frame();
    // Use is still held through e and is absent here: its binding is in no group, so the switch
    // leaves it in place.
    EXPECT_EQ(rec.Take(), (Lines{"Jump Canceled (0,0)"}));
    asset->SetBindingMask(std::nullopt);

    InputAction* found = nullptr;
    // The document lists the composite at 0, its four parts at 1 to 4 and the left stick at 5, so
    // a composite and its parts each take up an index. The composite has no group and is not
    // returned as a match here.
    EXPECT_EQ(asset->FindBinding(InputBinding::MaskByGroup("Gamepad"), found), 5);  // after the composite
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), "Move");

    // Scheme requirements.
    auto& km = *asset->FindControlScheme("KeyboardMouse");
    // The scheme is named "Gamepad" in the document; the look-up ignores case.
    auto& gp = *asset->FindControlScheme("gamepad");
    EXPECT_TRUE(km.IsSatisfiedBy(input.devices()));
    EXPECT_FALSE(km.IsSatisfiedBy({&pad}));
    // The scheme's one device is optional, so even an empty list satisfies it. KeyboardMouse
    // requires both of its devices, which is why the pad alone fails above.
    EXPECT_TRUE(gp.IsSatisfiedBy({}));
    EXPECT_TRUE(gp.SupportsDevice(pad));
    EXPECT_FALSE(gp.SupportsDevice(input.mouse()));
    EXPECT_EQ(asset->FindControlSchemeIndex("Gamepad"), 1);
    EXPECT_EQ(asset->FindControlSchemeIndex("Nope"), -1);
}

TEST_F(ActionsFixture, DevicesRestrictAMap) {
    rec.Watch(A("Jump"));
    map.Enable();
    Gamepad& one = input.AddGamepad();
    Gamepad& two = input.AddGamepad();
    // Both pads match the path of Jump's gamepad binding, so only this list tells them apart.
    map.SetDevices(std::vector<InputDevice*>{&two});
    one.SetButton(GamepadButton::South, true);
    Frame();
    EXPECT_TRUE(rec.Take().empty());
    two.SetButton(GamepadButton::South, true);
    Frame();
    EXPECT_EQ(rec.Take(), (Lines{"Jump Started (1,0)", "Jump Performed (1,0)"}));
    ASSERT_TRUE(map.devices().has_value());
    EXPECT_EQ(map.devices()->size(), 1u);
}

TEST(ActionDocuments, LoadsWithUnknownMembersAndFailsClearlyOnMissingNames) {
    auto asset = InputActionAsset::FromJson(std::string_view(kDoc));
    EXPECT_EQ(asset->name(), "Test");
    EXPECT_EQ(asset->actions().size(), 7u);
    // A map and action path, a bare name in another case and, on the next line, an id all lead to
    // the same object; comparing pointers proves it is not a copy.
    EXPECT_EQ(asset->FindAction("Main/Jump"), asset->FindAction("jump"));
    EXPECT_EQ(asset->FindAction("a2"), asset->FindAction("Jump"));
    EXPECT_EQ(asset->FindAction("Nope"), nullptr);
    EXPECT_TRUE(asset->Contains(asset->FindAction("Move")));
    // Six entries: the composite, its four parts and the left stick.
    EXPECT_EQ(asset->FindAction("Move")->bindings().size(), 6u);

    try {
        asset->FindActionMap("Ship", true);
        // Without this line a look-up that returned normally would let the test pass, since the
        // message is checked only in the catch.
        ADD_FAILURE() << "no error";
    } catch (const InputNotFoundError& e) {
        EXPECT_NE(std::string(e.what()).find("'Ship'"), std::string::npos) << e.what();
    }
    EXPECT_THROW(asset->FindActionMap("Main")->FindAction("Fly", true), InputNotFoundError);
    EXPECT_THROW(asset->FindAction("Main/Fly", true), InputNotFoundError);

    // What a copy sees is its own.
    auto copy = asset->Clone();
    EXPECT_NE(copy->FindAction("Move"), asset->FindAction("Move"));
    EXPECT_EQ(InputActionAsset::FromJson(copy->ToJson())->actions().size(), 7u);

    // Each document has one fault, paired with a piece of the message it must cause. Only that
    // piece is searched for, so the words around it may change.
    struct Bad {
        const char* doc;
        const char* says;
    } bad[] = {
        {"{", "not valid JSON"},
        {"[]", "should be an object"},
        {R"({"maps": {}})", "\"maps\" should be a list"},
        {R"({"maps": [{"actions": []}]})", "has no name"},
        {R"({"maps": [{"name": "M", "actions": [{"name": "A", "type": "Trigger"}]}]})", "unknown type \"Trigger\""},
        {R"({"maps": [{"name": "M", "actions": [{"name": "A", "initialStateCheck": "yes"}]}]})", "true or false"},
        {R"({"maps": [{"name": "M", "bindings": [{"path": 5}]}]})", "\"path\" should be a string"},
        {R"json({"maps": [{"name": "M", "bindings": [{"path": "<Keyboard>/w", "processors": "Scale(factor=x)"}]}]})json",
         "not a number"},
        {R"({"maps": [{"name": "M"}, {"name": "M"}]})", "two maps"},
        {R"({"controlSchemes": [{"name": "S", "devices": [{"devicePath": "Keyboard"}]}]})", "not a device path"},
    };
    for (auto& b : bad) {
        try {
            InputActionAsset::FromJson(std::string_view(b.doc));
            ADD_FAILURE() << "accepted: " << b.doc;
        } catch (const InputDocumentError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(InputActionAsset::LoadFile("/nonexistent/doc.json"), InputDocumentError);

    // Loadable but suspicious: warned about, and the rest works.
    ScopedLogCapture logs;
    auto odd = InputActionAsset::FromJson(std::string_view(R"json({"maps": [{"name": "M",
        "actions": [{"name": "A", "type": "Button"}],
        "bindings": [{"path": "<Keyboard>/q", "action": "Missing"}, {"path": "<Keyboard>/w", "action": "A",
                      "processors": "Wobble", "interactions": "Hold"}]}]})json"));
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "no action \"Missing\""));
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "unknown processor Wobble"));
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "unknown interaction Hold"));
    // The binding with the unknown processor and interaction stays on A, while the one naming
    // Missing does not count towards it.
    EXPECT_EQ(odd->FindAction("A")->bindings().size(), 1u);
}

TEST(ActionDocuments, ABindingToAControlTheInputLayerLacksIsAWarningNamingItsPath) {
    struct Case {
        const char* path;
        const char* warning;  // nullptr: none
    };
    const Case cases[] = {
        {"<Keyboard>/1", "path \"<Keyboard>/1\": <Keyboard> has no control \"1\""},
        {"<Keybord>/w", "path \"<Keybord>/w\" names no device the input layer knows"},
        {"<Gamepad>/buttonNorth", nullptr},
        {"<Keyboard>/digit1", nullptr},
        {"<Mouse>/leftButton", nullptr},
        {"<Gamepad>/leftStick/x", nullptr},
        {"<Keyboard>/*", nullptr},  // a wildcard matches by its own rule
    };
    // A new capture for each case keeps one path's warnings out of the next one's count.
    for (const Case& c : cases) {
        ScopedLogCapture logs;
        // The extra braces matter: nlohmann::json reads a list of pairs that each begin with a
        // string as an object, so one level fewer would make "maps" an object instead of a list
        // holding one.
        nlohmann::json doc = {{"maps", {{{"name", "M"}, {"actions", {{{"name", "A"}, {"type", "Button"}}}},
                                         {"bindings", {{{"path", c.path}, {"action", "A"}}}}}}}};
        auto asset = InputActionAsset::FromJson(doc);
        if (c.warning) {
            EXPECT_TRUE(logs->Contains(LogLevel::Warning, c.warning)) << c.path;
        } else {
            EXPECT_EQ(logs->Count(LogLevel::Warning), 0u) << c.path;
        }
        EXPECT_EQ(asset->FindAction("A")->bindings().size(), 1u) << "the binding is kept: " << c.path;
    }
}

TEST(ActionDocuments, AMapOutlivingItsWorldStaysQuiet) {
    auto asset = InputActionAsset::FromJson(std::string_view(kDoc));
    {
        // The world lives in an inner block so that it ends first, while the asset is still
        // enabled and Jump is still held, when Disable would otherwise have a cancel to report.
        World w;
        InputSystem::Ensure(w);
        asset->Enable();
        InputSystem::Of(w)->keyboard().Press("space");
        w.Frame(0.02);
        EXPECT_TRUE(asset->FindAction("Jump")->IsPressed());
    }
    asset->Disable();  // the world and its devices are gone: nothing to call
    EXPECT_FALSE(asset->enabled());
}

TEST(ActionDocuments, PointerBindingsFollowTheMouseAndThePrimaryFinger) {
    World world;
    auto& input = InputSystem::Ensure(world);
    auto asset = InputActionAsset::FromJson(std::string_view(R"json({"maps": [{"name": "M",
        "actions": [{"name": "Look", "type": "Value", "expectedControlType": "Vector2"},
                    {"name": "Tap", "type": "Button"},
                    {"name": "Up", "type": "Button"}],
        "bindings": [{"path": "<Pointer>/delta", "action": "Look"},
                     {"path": "<Touchscreen>/primaryTouch/press", "action": "Tap"},
                     {"path": "<Gamepad>/dpad/up", "action": "Up"}]}]})json"));
    asset->Enable();
    Recorder rec;
    for (auto* a : asset->actions()) rec.Watch(*a);
    // Finger 3 lands first and so is the primary one. Its later move from (10,10) to (12,15) is
    // the (2,5) that Look reports.
    input.touchscreen().BeginTouch(3, {10, 10});
    input.touchscreen().BeginTouch(4, {300, 300});
    world.Frame(1.0 / 60);
    input.touchscreen().MoveTouch(4, {350, 300});  // a second finger moves nothing
    input.touchscreen().MoveTouch(3, {12, 15});
    world.Frame(1.0 / 60);
    // The mouse feeds the same <Pointer>/delta binding as the finger, so Look goes straight from
    // (2,5) to (-1,0) without a cancel between them.
    input.mouse().MoveBy({-1, 0});
    world.Frame(1.0 / 60);
    input.touchscreen().EndTouch(3);
    // This test adds no gamepad; sending a value to the path brings in the virtual pad, and the Up
    // binding has to find it within the same frame.
    input.SendValueToControl("<Gamepad>/dpad/up", InputValue::Scalar(1));
    world.Frame(1.0 / 60);
    // Last frame's movement is gone before this frame's changes apply (here the new
    // virtual pad makes the map look again first).
    EXPECT_EQ(rec.Take(), (Lines{"Tap Started (1,0)", "Tap Performed (1,0)", "Look Started (2,5)",
                                 "Look Performed (2,5)", "Look Performed (-1,0)", "Look Canceled (0,0)",
                                 "Tap Canceled (0,0)", "Up Started (1,0)", "Up Performed (1,0)"}));
}
