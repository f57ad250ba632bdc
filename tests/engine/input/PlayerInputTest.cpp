/*
 * Follows input from the devices through PlayerInput to the components wired to its actions.
 * Scenes are loaded from JSON text, with a small note-taking component as the target of the action
 * events. The tests then press keys, turn the wheel or push sticks, run a frame, and compare the
 * notes line by line, so the order of the Started, Performed and Canceled calls matters as much as
 * their values. The rest covers switching action maps and control schemes, disabling the
 * component, and documents with wrong names in them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"

using namespace brisko;

namespace {

// Stands in for the character's components: writes down every call it gets.
class CallNotes : public Component {
public:
    std::vector<std::string> notes;
    void Note(const CallbackContext& c) {
        // Every action is read as a vector whatever its kind, so one line format fits all: a
        // pressed button shows as (1,0), and the wheel has its amount in y.
        Vector2 v = c.ReadValue<Vector2>();
        char buf[128];
        std::snprintf(buf, sizeof buf, "%s %s (%g,%g)", c.action->ToString().c_str(), ToString(c.phase), v.x, v.y);
        notes.emplace_back(buf);
    }
    // Hands over the notes and empties the list, so each check sees only the calls made since the
    // one before.
    std::vector<std::string> Take() {
        auto out = notes;
        notes.clear();
        return out;
    }
};

using Lines = std::vector<std::string>;

// The extra fields are pasted in right before "actionEvents", so they must be empty or end with a
// comma, or the text is no longer valid JSON.
std::string Scene(const std::string& playerInputFields) {
    std::string calls;
    for (auto* a : {"Move", "Jump", "Menu", "Enter", "SwitchView", "Zoom"}) {
        if (!calls.empty()) calls += ",";
        calls += std::string(R"({"action": "Player/)") + a +
                 R"(", "calls": [{"target": "Character", "component": "CallNotes", "method": "Note", "dynamic": true}]})";
    }
    // Of the PlayerMobile map only Move is wired here, so its other actions leave no notes in
    // tests that use this scene.
    calls += R"(, {"action": "PlayerMobile/Move", "calls": [{"target": "Character", "component": "CallNotes",
                 "method": "Note", "dynamic": true}]})";
    return R"({"objects": [{"name": "Character", "components": [{"type": "CallNotes"},
        {"type": "PlayerInput", "actions": "input/CharacterControls.json", "defaultActionMap": "Player",)" +
           playerInputFields + R"( "actionEvents": [)" + calls + "]}]}]}";
}

struct PlayerInputFixture : ::testing::Test {
    World world;
    // Built from world, so it has to be declared after it: members are set up in the order they
    // are declared.
    InputSystem& input = InputSystem::Ensure(world);
    CallNotes* notes = nullptr;
    PlayerInput* player = nullptr;

    // The scene names its component types and the Note method as text, so they must be registered
    // before Load reads it.
    void SetUp() override {
        RegisterCoreTypes();
        RegisterInputTypes();
        ComponentRegistry::Get().Register<CallNotes>("CallNotes").Method("Note", &CallNotes::Note);
    }
    void Load(const std::string& fields = "") {
        world.LoadSceneNow(nlohmann::json::parse(Scene(fields)), "InputTest", -1);
        GameObject* go = world.Find("Character");
        ASSERT_NE(go, nullptr);
        // Both pointers lead to components owned by the scene object, and each test loads its
        // scene before using them.
        notes = go->GetComponent<CallNotes>();
        player = go->GetComponent<PlayerInput>();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->actions(), nullptr);
    }
    void Frame() { world.Frame(1.0 / 60); }
};

}  // namespace

TEST_F(PlayerInputFixture, EveryPhaseOfTheCurrentMapReachesTheWiredListener) {
    Load();
    EXPECT_EQ(player->currentActionMap()->name(), "Player");
    EXPECT_EQ(player->currentControlScheme(), "KeyboardMouse");
    auto& kb = input.keyboard();
    kb.Press("w");
    kb.Press("d");
    Frame();
    // Two keys in one pass are not merged. The w starts the action and performs it at (0,1), then
    // the d changes the value and performs it again at (1,1).
    EXPECT_EQ(notes->Take(), (Lines{"Player/Move Started (0,1)", "Player/Move Performed (0,1)",
                                    "Player/Move Performed (1,1)"}));
    // The diagonal keeps its full length, the square root of 2, and is not scaled back to 1.
    EXPECT_NEAR(player->FindAction("Move")->ReadValue<Vector2>().magnitude(), 1.41421f, 1e-4f);

    kb.Press("escape");
    kb.Press("numpadEnter");
    kb.Press("v");
    // The wheel's sign is turned round on its way to the action: -120 here arrives as a zoom of
    // 120.
    input.mouse().Scroll(-120);
    Frame();
    // Move is still held at (1,1) but has not changed, so it adds no line.
    EXPECT_EQ(notes->Take(), (Lines{"Player/Menu Started (1,0)", "Player/Menu Performed (1,0)",
                                    "Player/Enter Started (1,0)", "Player/Enter Performed (1,0)",
                                    "Player/SwitchView Started (1,0)", "Player/SwitchView Performed (1,0)",
                                    "Player/Zoom Started (0,120)", "Player/Zoom Performed (0,120)"}));
    Frame();  // the wheel stops: zoom returns to rest
    EXPECT_EQ(notes->Take(), (Lines{"Player/Zoom Canceled (0,0)"}));

    // Switching the map cancels what the old one had going; the new one reads on-screen controls.
    player->SwitchCurrentActionMap("PlayerMobile");
    // Taken without running a frame, because the cancels are sent during the switch itself. Only
    // the first line is checked, as escape, enter and v are still down and have actions of their
    // own to end.
    auto cancels = notes->Take();
    EXPECT_EQ(cancels.front(), "Player/Move Canceled (0,0)");
    EXPECT_EQ(player->currentActionMap()->name(), "PlayerMobile");
    kb.Release("w");
    Frame();
    // The d key is still held, yet it does not drive Move in the new map.
    EXPECT_TRUE(notes->Take().empty());
    input.SendValueToControl("<Gamepad>/leftStick", InputValue::Vector({1, 1}));
    Frame();
    EXPECT_EQ(notes->Take(), (Lines{"PlayerMobile/Move Started (1,1)", "PlayerMobile/Move Performed (1,1)"}));

    ScopedLogCapture logs;
    player->SwitchCurrentActionMap("Nope");
    // A name that is not found is reported and the current map stays in use, so a typing mistake
    // does not leave the player without controls.
    EXPECT_TRUE(logs->Contains(LogLevel::Error, "no action map \"Nope\""));
    EXPECT_EQ(player->currentActionMap()->name(), "PlayerMobile");
}

TEST_F(PlayerInputFixture, ADisabledComponentIsSilentAndChecksHeldKeysWhenBack) {
    Load();
    player->SetEnabled(false);
    // The key goes down while the component is off and is not pressed again later, so the calls
    // after SetEnabled(true) must come from its being held and not from a new press.
    input.keyboard().Press("a");
    Frame();
    EXPECT_TRUE(notes->Take().empty());
    EXPECT_FALSE(player->inputIsActive());
    player->SetEnabled(true);
    Frame();
    EXPECT_EQ(notes->Take(), (Lines{"Player/Move Started (-1,0)", "Player/Move Performed (-1,0)"}));
}

TEST_F(PlayerInputFixture, UsingAnotherSchemesDeviceSwitchesUnlessTold) {
    Load();
    std::vector<std::string> changes;
    player->onControlsChanged.AddListener([&](std::string s) { changes.push_back(s); });
    Gamepad& pad = input.AddGamepad();
    pad.SetButton(GamepadButton::South, true);
    Frame();
    EXPECT_EQ(player->currentControlScheme(), "Gamepad");
    // One switch makes one call, carrying the name of the new scheme.
    EXPECT_EQ(changes, (Lines{"Gamepad"}));
    // The press that made the switch already counts.
    EXPECT_EQ(notes->Take(), (Lines{"Player/Jump Started (1,0)", "Player/Jump Performed (1,0)"}));
    input.keyboard().Press("space");  // hidden now, but it brings the keyboard scheme back
    Frame();
    EXPECT_EQ(player->currentControlScheme(), "KeyboardMouse");
    // The pad's South button was never released. Jump is already going when the scheme changes, so
    // the space bar gives neither a second Started nor a Canceled.
    EXPECT_EQ(notes->Take(), (Lines{}));  // the jump is still held (by the space bar now)

    // Setting the field at run time works from the next frame on. The stick pushed to (0,1)
    // neither changes the scheme nor moves the character.
    player->neverAutoSwitchControlSchemes = true;
    pad.SetLeftStick({0, 1});
    Frame();
    EXPECT_EQ(player->currentControlScheme(), "KeyboardMouse");
    EXPECT_TRUE(notes->Take().empty());
}

TEST_F(PlayerInputFixture, NeverAutoSwitchFromTheScene) {
    // The trailing comma is needed because Scene puts its own "actionEvents" field straight after
    // this text.
    Load(R"("neverAutoSwitchControlSchemes": true, "defaultControlScheme": "Gamepad",)");
    EXPECT_TRUE(player->neverAutoSwitchControlSchemes);
    EXPECT_EQ(player->currentControlScheme(), "Gamepad");
    input.keyboard().Press("space");
    Frame();
    EXPECT_EQ(player->currentControlScheme(), "Gamepad");
    // Space is wired to Jump, but it belongs to the keyboard scheme, so it stays silent while the
    // gamepad scheme is fixed.
    EXPECT_TRUE(notes->Take().empty());
}

TEST(PlayerInput, BadDocumentsAndNamesAreLoggedAndHarmless) {
    RegisterCoreTypes();
    RegisterInputTypes();
    World world;
    // Has to be in place before the scene loads, since the errors are logged during loading.
    ScopedLogCapture logs;
    world.LoadSceneNow(nlohmann::json::parse(R"({"objects": [
        {"name": "A", "components": [{"type": "PlayerInput", "actions": "input/NoSuchFile.json"}]},
        {"name": "B", "components": [{"type": "PlayerInput", "actions": "input/CharacterControls.json",
            "defaultActionMap": "Flying", "actionEvents": [{"action": "Player/Fly", "calls": []}]}]}]})"),
                       "Bad", -1);
    EXPECT_TRUE(logs->Contains(LogLevel::Error, "cannot open"));
    EXPECT_TRUE(logs->Contains(LogLevel::Error, "no action \"Player/Fly\""));
    EXPECT_TRUE(logs->Contains(LogLevel::Error, "no action map \"Flying\""));
    auto* a = world.Find("A")->GetComponent<PlayerInput>();
    auto* b = world.Find("B")->GetComponent<PlayerInput>();
    // The component still exists on its object, only without any actions and inactive.
    EXPECT_EQ(a->actions(), nullptr);
    EXPECT_FALSE(a->inputIsActive());
    a->SwitchCurrentActionMap("Player");  // logged, no crash
    EXPECT_EQ(b->currentActionMap()->name(), "Player");  // falls back to the first map
    InputSystem::Ensure(world).keyboard().Press("w");
    world.Frame(1.0 / 60);
    // The wrong names cost B nothing but those entries: its actions were loaded and the fallback
    // map hears the keyboard.
    EXPECT_TRUE(b->FindAction("Move")->IsPressed());
}

TEST(PlayerInput, ABareActionNameIsWiredInEveryMap) {
    RegisterCoreTypes();
    RegisterInputTypes();
    ComponentRegistry::Get().Register<CallNotes>("CallNotes").Method("Note", &CallNotes::Note);
    World world;
    auto& input = InputSystem::Ensure(world);
    world.LoadSceneNow(nlohmann::json::parse(R"({"objects": [{"name": "C", "components": [{"type": "CallNotes"},
        {"type": "PlayerInput", "actions": "input/CharacterControls.json", "actionEvents": [
          {"action": "Jump", "calls": [{"target": "C", "component": "CallNotes", "method": "Note", "dynamic": true}]},
          {"action": "Player/Jump", "calls": [{"target": "C", "component": "CallNotes", "method": "Note",
                                               "dynamic": true}]}]}]}]})"),
                       "Bare", -1);
    auto* notes = world.Find("C")->GetComponent<CallNotes>();
    auto* player = world.Find("C")->GetComponent<PlayerInput>();
    input.keyboard().Press("space");
    world.Frame(1.0 / 60);
    // Both entries name the desktop jump: each gets the call.
    EXPECT_EQ(notes->Take().size(), 4u);
    player->SwitchCurrentActionMap("PlayerMobile");
    // The space bar is still down, so leaving the map cancels Jump once for each of the two
    // entries.
    EXPECT_EQ(notes->Take(), (Lines{"Player/Jump Canceled (0,0)", "Player/Jump Canceled (0,0)"}));
    input.SendValueToControl("<Gamepad>/buttonSouth", InputValue::Scalar(1));
    world.Frame(1.0 / 60);
    // Only the bare "Jump" covers this map. The "Player/Jump" entry does not, so there is one pair
    // of calls instead of two.
    EXPECT_EQ(notes->Take(), (Lines{"PlayerMobile/Jump Started (1,0)", "PlayerMobile/Jump Performed (1,0)"}));
}

// Turning the wheel away from the player reads as a negative zoom, so the camera comes closer.
TEST_F(PlayerInputFixture, TheWheelTurnedAwayZoomsIn) {
    Load();
    // The opposite turn from the -120 that gave a positive zoom in the test of the phases above.
    input.mouse().Scroll(120);
    Frame();
    EXPECT_LT(player->FindAction("Zoom")->ReadValue<Vector2>().y, 0.0f);
}
