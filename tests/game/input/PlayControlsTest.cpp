/*
 * Pins down two sets of input controls, PlayControlsCustom and the smaller PlayControlsInput,
 * first as data and then in use. The first test flattens maps, actions, bindings and schemes into
 * text lines and compares them with tables. The others press simulated keys, buttons and sticks,
 * step a frame and read action values or count callbacks. Input takes effect with the next frame
 * and an action must be enabled before it reacts, so the order is enable, press, Frame, check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "game/input/PlayControlsCustom.h"
#include "game/input/PlayControlsInput.h"

using namespace brisko;
using vantrell::inputs::PlayControlsCustom;

namespace {

struct PlayControlsFixture : ::testing::Test {
    World world;
    // Initialised from world, so it must stay declared after it: members are built in the order of
    // their declaration.
    InputSystem& input = InputSystem::Ensure(world);
    void Frame() { world.Frame(1.0 / 60); }
    // Leaves both keys down when it returns. A caller that wants another direction has to release
    // them itself.
    void HoldDiagonal() {
        input.keyboard().Press("w");
        input.keyboard().Press("d");
        Frame();
    }
};

// One line per binding: "Action path part interactions processors groups".
std::vector<std::string> Describe(const InputActionMap& map) {
    std::vector<std::string> out;
    // Follows the order of the map, so the comparisons also fix the order of the bindings. That
    // matters for composites, whose parts come right after their head line.
    for (auto& b : map.bindings())
        out.push_back(b.action + " " + b.path + (b.isPartOfComposite ? " " + b.name : "") +
                      (b.isComposite ? " composite:" + b.name : "") + " [" + b.interactions + "] [" + b.processors +
                      "] [" + b.groups + "]");
    return out;
}

// Gives one line per action: name, type, expected control type and "check" if the initial state is
// looked at. An empty control type leaves a trailing space, as in "Sprint PassThrough ".
std::vector<std::string> DescribeActions(const InputActionMap& map) {
    std::vector<std::string> out;
    for (auto* a : map.actions())
        out.push_back(a->name() + " " + ToString(a->type()) + " " + a->expectedControlType() +
                      (a->wantsInitialStateCheck() ? " check" : ""));
    return out;
}

// The processors are applied from left to right. Switching off the inversion of x leaves y as the
// one axis that flips; a pointer delta of 20 up becomes -20 and then, times 0.05, -1.
const char* kLookPtr = "InvertVector2(invertX=false),ScaleVector2(x=0.05,y=0.05)";
const char* kLookPad = "InvertVector2(invertX=false),StickDeadzone,ScaleVector2(x=300,y=300)";

std::vector<std::string> PlayerBindings() {
    std::string p(kLookPtr), g(kLookPad);
    return {"Move 2DVector(mode=1) composite:WASD [] [] []",
            "Move <Keyboard>/w up [] [] [KeyboardMouse]",
            "Move <Keyboard>/s down [] [] [KeyboardMouse]",
            "Move <Keyboard>/a left [] [] [KeyboardMouse]",
            "Move <Keyboard>/d right [] [] [KeyboardMouse]",
            "Move <Keyboard>/upArrow up [] [] [KeyboardMouse]",
            "Move <Keyboard>/downArrow down [] [] [KeyboardMouse]",
            "Move <Keyboard>/leftArrow left [] [] [KeyboardMouse]",
            "Move <Keyboard>/rightArrow right [] [] [KeyboardMouse]",
            "Move <Gamepad>/leftStick [] [StickDeadzone] [Gamepad]",
            "Look <Pointer>/delta [] [" + p + "] [KeyboardMouse]",
            "Look <Gamepad>/rightStick [] [" + g + "] [Gamepad]",
            "Jump <Keyboard>/space [] [] [KeyboardMouse]",
            "Jump <Gamepad>/buttonSouth [] [] [Gamepad]",
            "Sprint <Keyboard>/leftShift [] [] [KeyboardMouse]",
            "Sprint <Gamepad>/leftTrigger [] [] [Gamepad]",
            "ActivateTrigger <Keyboard>/e [Press] [] []"};
}

std::vector<std::string> PlayerActions() {
    return {"Move Value Vector2 check", "Look Value Vector2 check", "Jump Button Button", "Sprint PassThrough ",
            "ActivateTrigger Button Button"};
}

// Writes down each callback with its phase, so a test can check which handlers ran, in which order
// and how often. A doubled subscription shows up as repeated entries.
struct Counter : PlayControlsCustom::ICannonControlActions {
    std::vector<std::string> calls;
    void Note(const char* what, const CallbackContext& c) { calls.push_back(std::string(what) + " " + ToString(c.phase)); }
    void OnWASD(const CallbackContext& c) override { Note("WASD", c); }
    void OnStartStopControls(const CallbackContext& c) override { Note("StartStop", c); }
    void OnLook(const CallbackContext& c) override { Note("Look", c); }
    void OnFire(const CallbackContext& c) override { Note("Fire", c); }
    void OnFireHollrand(const CallbackContext& c) override { Note("FireHollrand", c); }
};

}  // namespace

TEST_F(PlayControlsFixture, DocumentsHoldExactlyTheTablesMapsActionsBindingsAndSchemes) {
    PlayControlsCustom custom;
    EXPECT_EQ(custom.asset()->name(), "PlayControls");
    // A fatal check, because the comparisons that follow fetch the maps and would make little
    // sense on an asset of another shape.
    ASSERT_EQ(custom.asset()->actionMaps().size(), 3u);
    EXPECT_EQ(DescribeActions(*custom.Player().Get()), PlayerActions());
    EXPECT_EQ(Describe(*custom.Player().Get()), PlayerBindings());
    EXPECT_EQ(DescribeActions(*custom.ShipControl().Get()),
              (std::vector<std::string>{"Signal Button Button", "StartStopControls Button Button",
                                        "Move Value Vector2 check"}));
    // Despite its name this holds the player map's lines. The ship map shares its movement
    // bindings and the cannon map its two Look bindings, so they are taken from here instead of
    // being typed again.
    auto ship = PlayerBindings();
    // The composite head is written out because it differs from the player's: it has no "mode=1",
    // which is what makes the ship's diagonal shorter in the test below.
    std::vector<std::string> shipWant = {"Signal <Keyboard>/q [Press] [] []", "StartStopControls <Keyboard>/e [] [] []",
                                         "Move 2DVector composite:WASD [] [] []"};
    for (int i = 1; i <= 9; ++i) shipWant.push_back(ship[static_cast<size_t>(i)]);
    EXPECT_EQ(Describe(*custom.ShipControl().Get()), shipWant);
    EXPECT_EQ(DescribeActions(*custom.CannonControl().Get()),
              (std::vector<std::string>{"WASD Value Vector2 check", "StartStopControls Button Button",
                                        "Look Value Vector2 check", "Fire Button Button", "FireHollrand Button Button"}));
    EXPECT_EQ(Describe(*custom.CannonControl().Get()),
              (std::vector<std::string>{"WASD 2DVector composite:WASD [] [] []",
                                        "WASD <Keyboard>/w up [] [] [KeyboardMouse]",
                                        "WASD <Keyboard>/s down [] [] [KeyboardMouse]",
                                        "WASD <Keyboard>/a left [] [] [KeyboardMouse]",
                                        "WASD <Keyboard>/d right [] [] [KeyboardMouse]",
                                        "StartStopControls <Keyboard>/e [] [] []",
                                        ship[10], ship[11],
                                        "Fire <Mouse>/leftButton [] [] [KeyboardMouse]",
                                        "FireHollrand <Mouse>/rightButton [Press(behavior=2)] [] [KeyboardMouse]"}));

    // The smaller set has the same player map but no cannon map, and its ship map names the
    // movement action "WASD" and leaves out the stick.
    PlayControlsInput old;
    ASSERT_EQ(old.asset()->actionMaps().size(), 2u);
    EXPECT_EQ(Describe(*old.Player().Get()), PlayerBindings());
    EXPECT_EQ(DescribeActions(*old.ShipControl().Get()),
              (std::vector<std::string>{"WASD Value Vector2 check", "Signal Button Button"}));
    EXPECT_EQ(Describe(*old.ShipControl().Get()),
              (std::vector<std::string>{"WASD 2DVector composite:WASD [] [] []",
                                        "WASD <Keyboard>/w up [] [] [KeyboardMouse]",
                                        "WASD <Keyboard>/s down [] [] [KeyboardMouse]",
                                        "WASD <Keyboard>/a left [] [] [KeyboardMouse]",
                                        "WASD <Keyboard>/d right [] [] [KeyboardMouse]",
                                        "Signal <Keyboard>/q [] [] []"}));

    // Both wrappers must list the same schemes, so they are checked in one loop through their
    // common base.
    for (ActionSetWrapper* w : {static_cast<ActionSetWrapper*>(&custom), static_cast<ActionSetWrapper*>(&old)}) {
        std::vector<std::string> schemes;
        for (auto& s : w->controlSchemes()) {
            std::string line = s.name + ":" + s.bindingGroup;
            // "!" marks a device the scheme requires and "?" an optional one. The gamepad scheme
            // lists three optional devices, while the last two schemes list none.
            for (auto& d : s.deviceRequirements) line += " " + d.controlPath + (d.isOptional ? "?" : "!");
            schemes.push_back(line);
        }
        EXPECT_EQ(schemes, (std::vector<std::string>{
                               "KeyboardMouse:KeyboardMouse <Keyboard>! <Mouse>!",
                               "Gamepad:Gamepad <Gamepad>? <XInputController>? <DualShockGamepad>?",
                               "Xbox Controller:Xbox Controller", "PS4 Controller:PS4 Controller"}));
    }
    // The index is -1 until the scheme is first asked for. The call then looks it up and keeps the
    // position: 1, since KeyboardMouse comes first at 0.
    EXPECT_EQ(custom.m_GamepadSchemeIndex, -1);
    EXPECT_EQ(custom.GamepadScheme().name, "Gamepad");
    EXPECT_EQ(custom.m_GamepadSchemeIndex, 1);
    EXPECT_EQ(custom.PS4ControllerScheme().bindingGroup, "PS4 Controller");
    EXPECT_EQ(custom.XboxControllerScheme().name, "Xbox Controller");
    EXPECT_EQ(custom.KeyboardMouseScheme().deviceRequirements.size(), 2u);
}

TEST_F(PlayControlsFixture, DiagonalIs1414OnThePlayerMapAnd1OnShipAndCannon) {
    PlayControlsCustom custom;
    PlayControlsInput old;
    EXPECT_FALSE(custom.asset()->enabled());  // nothing runs before Enable
    custom.Enable();
    old.Enable();
    HoldDiagonal();
    auto length = [](InputAction* a) { return a->ReadValue<Vector2>().magnitude(); };
    // With mode 1 the composite passes on the raw sum of its keys. W and D give (1, 1), whose
    // length is the square root of 2, about 1.414.
    EXPECT_NEAR(length(custom.Player().Move()), 1.41421f, 1e-4f);
    // Without a mode the composite normalises the vector: (1, 1) becomes about (0.707, 0.707),
    // with length 1. Diagonal movement is therefore no faster here than straight movement.
    EXPECT_NEAR(length(custom.ShipControl().Move()), 1.0f, 1e-5f);
    EXPECT_NEAR(length(custom.CannonControl().WASD()), 1.0f, 1e-5f);
    EXPECT_NEAR(length(old.Player().Move()), 1.41421f, 1e-4f);
    EXPECT_NEAR(length(old.ShipControl().WASD()), 1.0f, 1e-5f);
    // The arrows count as the same directions.
    input.keyboard().Release("w");
    input.keyboard().Press("upArrow");
    Frame();
    EXPECT_NEAR(length(custom.Player().Move()), 1.41421f, 1e-4f);
}

TEST_F(PlayControlsFixture, LookInvertsOnlyYAndScalesPointerAndStick) {
    PlayControlsCustom custom;
    // Just the two maps with a Look action are enabled; a map can be switched on by itself without
    // the rest of its asset.
    custom.Player().Enable();
    custom.CannonControl().Enable();
    input.mouse().MoveBy({10, 20});  // right and up
    Frame();
    // One mouse movement must reach the Look action of both maps with the same result: 10 x 0.05 =
    // 0.5 across, and 20 inverted and scaled to -1 upwards.
    for (InputAction* look : {custom.Player().Look(), custom.CannonControl().Look()}) {
        Vector2 v = look->ReadValue<Vector2>();
        EXPECT_FLOAT_EQ(v.x, 0.5f);
        EXPECT_FLOAT_EQ(v.y, -1.0f);
    }
    Frame();  // no movement: back to rest
    EXPECT_EQ(custom.Player().Look()->ReadValue<Vector2>(), (Vector2{0, 0}));

    // The pad is added while the maps are already enabled, so the binding has to pick up a device
    // that appears later.
    Gamepad& pad = input.AddGamepad("XInputController");
    // The stick is pushed along y alone, so an x other than zero would mean that the dead zone or
    // the inversion mixes the axes.
    pad.SetRightStick({0, 0.525f});
    Frame();
    Vector2 v = custom.Player().Look()->ReadValue<Vector2>();
    EXPECT_NEAR(v.y, -150.0f, 1e-3f);  // dead zone gives 0.5, inverted, times 300
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
}

TEST_F(PlayControlsFixture, RightButtonOnTheCannonMapNotifiesPressAndRelease) {
    PlayControlsCustom custom;
    custom.Enable();
    int performed = 0, leftPerformed = 0;
    // This binding has a Press interaction with behavior=2, which performs on both edges: the
    // count goes to 1 on the press and to 2 on the release.
    custom.CannonControl().FireHollrand()->performed.AddListener([&](const CallbackContext&) { ++performed; });
    // The left button has no interaction and serves as the contrast: its release cancels the
    // action without performing it again, so the count stays at 1.
    custom.CannonControl().Fire()->performed.AddListener([&](const CallbackContext&) { ++leftPerformed; });
    input.mouse().Press(MouseButton::Right);
    Frame();
    EXPECT_EQ(performed, 1);
    input.mouse().Release(MouseButton::Right);
    Frame();
    EXPECT_EQ(performed, 2);
    // The plain button reports its press only.
    input.mouse().Press(MouseButton::Left);
    Frame();
    input.mouse().Release(MouseButton::Left);
    Frame();
    EXPECT_EQ(leftPerformed, 1);
}

TEST_F(PlayControlsFixture, SetCallbacksTwiceLeavesOneSubscriptionAndNullUnsubscribes) {
    PlayControlsCustom custom;
    custom.Enable();
    Counter counter;
    custom.CannonControl().SetCallbacks(&counter);
    // Setting the same listener again must first remove the earlier subscription. If it did not,
    // the one press below would log four calls instead of two.
    custom.CannonControl().SetCallbacks(&counter);
    EXPECT_EQ(custom.m_CannonControlActionsCallbackInterface, &counter);
    input.keyboard().Press("e");
    Frame();
    // The press goes through Started and Performed within the same frame; Canceled follows with
    // the release, which makes three calls for a full stroke.
    EXPECT_EQ(counter.calls, (std::vector<std::string>{"StartStop Started", "StartStop Performed"}));
    input.keyboard().Release("e");
    Frame();
    EXPECT_EQ(counter.calls.back(), "StartStop Canceled");
    EXPECT_EQ(counter.calls.size(), 3u);

    Counter other;
    custom.CannonControl().SetCallbacks(&other);  // replaces the first listener
    // Null removes the current listener and sets none. The next press of E then reaches neither
    // object: counter stays at 3 calls and other stays empty.
    custom.CannonControl().SetCallbacks(nullptr);
    EXPECT_EQ(custom.m_CannonControlActionsCallbackInterface, nullptr);
    input.keyboard().Press("e");
    Frame();
    // Both listeners live on this test's stack, so a subscription left behind would later call
    // into an object that is gone.
    EXPECT_EQ(counter.calls.size(), 3u);
    EXPECT_TRUE(other.calls.empty());

    // Dispose drops the asset and the map pointers. Afterwards a map's accessor still works and
    // just does nothing, whereas enabling the whole set throws, so a caller must not use Enable on
    // a disposed set.
    custom.Dispose();
    EXPECT_EQ(custom.asset(), nullptr);
    EXPECT_EQ(custom.m_CannonControl, nullptr);
    custom.CannonControl().Enable();  // nothing left to enable: harmless
    EXPECT_FALSE(custom.CannonControl().enabled());
    EXPECT_THROW(custom.Enable(), std::logic_error);
}
