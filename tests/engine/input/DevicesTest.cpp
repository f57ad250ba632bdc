/*
 * Plays the part of the hardware: keys, mouse, fingers and gamepads are changed by hand, and the
 * tests check what the next frame makes of them. Each test builds its own World, gets the input
 * system from it, and calls Frame so that the input pass turns the queued changes into readable
 * state. Deltas, scroll, typed text and the this-frame edges belong to a single pass, so a second
 * frame without new input has to bring them back to rest. Held keys, buttons and positions carry
 * over. Calls that name an unknown key, finger, device or control must answer false and change
 * nothing.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/input/InputSystem.h"

using namespace brisko;

TEST(Devices, KeyStateReachesTheFrameInTheInputPass) {
    World w;
    auto& input = InputSystem::Ensure(w);
    // A second Ensure hands back the same system, so callers may ask for it wherever they need it
    // without ending up with two sets of devices.
    EXPECT_EQ(&input, &InputSystem::Ensure(w));
    Keyboard& kb = input.keyboard();
    EXPECT_EQ(Keyboard::current(), &kb);

    EXPECT_TRUE(kb.Press("w"));
    EXPECT_FALSE(kb.IsPressed("w"));  // not before the input pass
    w.Frame(1.0 / 60);
    EXPECT_TRUE(kb.IsPressed("w"));
    // Nothing presses anyKey itself. It reads as down because w is down, and it must drop again
    // once no key is held, as checked further below.
    EXPECT_TRUE(kb.IsPressed("anyKey"));
    EXPECT_TRUE(kb.WasPressedThisFrame("w"));
    w.Frame(1.0 / 60);
    EXPECT_TRUE(kb.IsPressed("w"));
    EXPECT_FALSE(kb.WasPressedThisFrame("w"));

    // Down and up between two frames: both edges are seen in the same pass.
    kb.Press("e");
    kb.Release("e");
    // Letting w go in the same pass leaves no key held, which is what the anyKey check after the
    // frame depends on.
    kb.Release("w");
    w.Frame(1.0 / 60);
    EXPECT_TRUE(kb.WasPressedThisFrame("e"));
    EXPECT_TRUE(kb.WasReleasedThisFrame("e"));
    EXPECT_FALSE(kb.IsPressed("e"));
    EXPECT_FALSE(kb.IsPressed("anyKey"));

    EXPECT_FALSE(kb.Press("nosuchkey"));
    // anyKey follows from the other keys, so it can be read but not pressed, and is refused like
    // an unknown name.
    EXPECT_FALSE(kb.Press("anyKey"));
    for (auto* k : {"space", "leftShift", "upArrow", "downArrow", "leftArrow", "rightArrow", "escape", "enter",
                    "numpadEnter", "q", "v", "digit1"})
        EXPECT_TRUE(kb.HasControl(k)) << k;
}

TEST(Devices, TextInputArrivesInOrderInThePass) {
    World w;
    auto& kb = InputSystem::Ensure(w).keyboard();
    std::vector<std::string> got;
    kb.onTextInput.AddListener([&](std::string t) { got.push_back(t); });
    kb.Type("Привет");
    kb.Type(" x");
    // Text waits for the input pass just as key presses do. The listener then gets one call for
    // each Type, not one per character, while TextThisFrame joins the pieces.
    EXPECT_TRUE(got.empty());
    w.Frame(1.0 / 60);
    EXPECT_EQ(got, (std::vector<std::string>{"Привет", " x"}));
    EXPECT_EQ(kb.TextThisFrame(), "Привет x");
    w.Frame(1.0 / 60);
    EXPECT_EQ(kb.TextThisFrame(), "");
}

TEST(Devices, MouseDeltaAndScrollSumPerFrameAndReturnToZero) {
    World w;
    auto& input = InputSystem::Ensure(w);
    Mouse& m = input.mouse();
    // The warp sets the position without counting as movement: 100+3+1 = 104 and 100+4-1 = 103,
    // while the delta holds just the two moves, (4, 3). The two wheel steps add up to 240 on y.
    m.WarpTo({100, 100});
    m.MoveBy({3, 4});
    m.MoveBy({1, -1});
    m.Scroll(120);
    m.Scroll(120);
    w.Frame(1.0 / 60);
    EXPECT_EQ(m.position(), (Vector2{104, 103}));
    EXPECT_EQ(m.delta(), (Vector2{4, 3}));
    EXPECT_EQ(m.scroll(), (Vector2{0, 240}));
    EXPECT_EQ(m.ReadControl("delta/y")->AsFloat(), 3.0f);
    w.Frame(1.0 / 60);
    EXPECT_EQ(m.delta(), (Vector2{0, 0}));
    EXPECT_EQ(m.scroll(), (Vector2{0, 0}));
    EXPECT_EQ(m.position(), (Vector2{104, 103}));

    // Broken values from a driver change nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad component drops the whole move. The finite 1 on y is not applied either, so y stays
    // at 103.
    m.MoveBy({nan, 1});
    m.Scroll(std::numeric_limits<float>::infinity());
    EXPECT_FALSE(input.touchscreen().BeginTouch(1, {nan, 0}));
    w.Frame(1.0 / 60);
    EXPECT_EQ(m.position(), (Vector2{104, 103}));
    EXPECT_EQ(m.scroll(), (Vector2{0, 0}));

    // A locked cursor moves by delta only.
    m.Move({104, 103}, {-5, 0});
    m.Press(MouseButton::Right);
    w.Frame(1.0 / 60);
    EXPECT_EQ(m.delta(), (Vector2{-5, 0}));
    EXPECT_TRUE(m.IsPressed(MouseButton::Right));
    EXPECT_FALSE(m.pressed());  // the pointer press is the left button
    m.Press(MouseButton::Left);
    w.Frame(1.0 / 60);
    EXPECT_TRUE(m.pressed());
    EXPECT_TRUE(m.WasPressedThisFrame(MouseButton::Left));
}

TEST(Devices, TouchesHavePhasesAPrimaryFingerAndFingerEvents) {
    World w;
    auto& input = InputSystem::Ensure(w);
    Touchscreen& ts = input.touchscreen();
    std::vector<std::string> log;
    ts.onFingerDown.AddListener([&](const Touch& t) { log.push_back("down" + std::to_string(t.touchId)); });
    ts.onFingerMove.AddListener([&](const Touch& t) { log.push_back("move" + std::to_string(t.touchId)); });
    ts.onFingerUp.AddListener([&](const Touch& t) { log.push_back("up" + std::to_string(t.touchId)); });

    EXPECT_TRUE(ts.BeginTouch(7, {10, 10}));
    // An id that is already down cannot begin again. It would otherwise put a second "down7" in
    // the log compared at the end.
    EXPECT_FALSE(ts.BeginTouch(7, {10, 10}));
    ts.BeginTouch(8, {500, 500});
    w.Frame(1.0 / 60);
    ASSERT_EQ(ts.touches().size(), 2u);
    EXPECT_EQ(ts.touches()[0].phase, TouchPhase::Began);
    ASSERT_NE(ts.primaryTouch(), nullptr);
    EXPECT_EQ(ts.primaryTouch()->touchId, 7);
    EXPECT_TRUE(ts.pressed());
    EXPECT_EQ(ts.position(), (Vector2{10, 10}));
    // Once fingers are down, the touchscreen is the current pointer and not the mouse.
    EXPECT_EQ(Pointer::current(), &ts);

    ts.MoveTouch(7, {40, 50});
    ts.MoveTouch(8, {510, 500});  // not the primary: the pointer does not follow it
    w.Frame(1.0 / 60);
    EXPECT_EQ(ts.touches()[0].phase, TouchPhase::Moved);
    // The delta is this frame's step, 40-10 = 30 and 50-10 = 40, while startPosition keeps the
    // place where the finger first came down.
    EXPECT_EQ(ts.touches()[0].delta, (Vector2{30, 40}));
    EXPECT_EQ(ts.touches()[0].startPosition, (Vector2{10, 10}));
    EXPECT_EQ(ts.delta(), (Vector2{30, 40}));
    EXPECT_EQ(ts.position(), (Vector2{40, 50}));
    w.Frame(1.0 / 60);
    EXPECT_EQ(ts.touches()[0].phase, TouchPhase::Stationary);
    EXPECT_EQ(ts.delta(), (Vector2{0, 0}));

    // The primary lifts: no primary until every finger is up and a new one comes down.
    EXPECT_TRUE(ts.EndTouch(7));
    // The first EndTouch counts at once for later calls, although the phase is seen as Ended only
    // after the pass. A finger that never came down is refused too.
    EXPECT_FALSE(ts.EndTouch(7));
    EXPECT_FALSE(ts.MoveTouch(99, {1, 1}));
    w.Frame(1.0 / 60);
    // A lifted finger stays listed for one frame as Ended so that readers can see it go. The frame
    // after that drops it.
    EXPECT_EQ(ts.touches()[0].phase, TouchPhase::Ended);
    EXPECT_FALSE(ts.pressed());
    w.Frame(1.0 / 60);
    // Finger 8 is still down but does not take over as the primary, so the pointer cannot jump
    // from one finger to another.
    ASSERT_EQ(ts.touches().size(), 1u);
    EXPECT_EQ(ts.primaryTouch(), nullptr);
    ts.EndTouch(8);
    // Finger 8 lifts and 9 lands before the same pass. Changes are taken in order, so no finger is
    // left when 9 arrives and it becomes the primary.
    ts.BeginTouch(9, {1, 2});
    w.Frame(1.0 / 60);
    EXPECT_EQ(ts.primaryTouch()->touchId, 9);
    EXPECT_EQ(log, (std::vector<std::string>{"down7", "down8", "move7", "move8", "up7", "up8", "down9"}));
}

TEST(Devices, GamepadsComeAndGoAndReturnToRest) {
    World w;
    auto& input = InputSystem::Ensure(w);
    EXPECT_EQ(Gamepad::current(), nullptr);
    Gamepad& pad = input.AddGamepad("DualShockGamepad", "Pad");
    // The id is kept because the checks after the removal look the device up by number.
    int id = pad.deviceId();
    EXPECT_TRUE(pad.IsA("Gamepad"));
    EXPECT_FALSE(pad.IsA("Pointer"));
    pad.SetLeftStick({0.5f, -0.5f});
    pad.SetButton(GamepadButton::South, true);
    pad.SetButton(GamepadButton::DpadUp, true);
    pad.SetLeftTrigger(0.7f);
    w.Frame(1.0 / 60);
    EXPECT_EQ(Gamepad::current(), &pad);
    EXPECT_EQ(pad.ReadControl("leftStick/x")->AsFloat(), 0.5f);
    // Each stick direction reads as its own positive amount: y = -0.5 gives 0.5 on down.
    EXPECT_EQ(pad.ReadControl("leftStick/down")->AsFloat(), 0.5f);
    EXPECT_EQ(pad.ReadControl("dpad")->AsVector2(), (Vector2{0, 1}));
    EXPECT_TRUE(pad.IsPressed(GamepadButton::South));
    EXPECT_TRUE(pad.IsPressed("leftTrigger"));
    EXPECT_FALSE(pad.SetControl("leftStick", InputValue::Scalar(1)));  // wrong kind
    EXPECT_FALSE(pad.SetControl("nose", InputValue::Scalar(1)));

    std::vector<int> seen;
    EXPECT_TRUE(input.RemoveDevice(id));
    EXPECT_FALSE(input.RemoveDevice(id));
    // The keyboard belongs to the system itself and cannot be removed, unlike the added pad.
    EXPECT_FALSE(input.RemoveDevice(input.keyboard().deviceId()));
    w.Frame(1.0 / 60);
    EXPECT_EQ(input.FindDevice(id), nullptr);
    EXPECT_EQ(Gamepad::current(), nullptr);
    // What remains is the keyboard, the mouse and the touchscreen.
    EXPECT_EQ(input.devices().size(), 3u);
}

TEST(Devices, OnScreenControlsWriteIntoSharedVirtualDevices) {
    World w;
    auto& input = InputSystem::Ensure(w);
    std::string error;
    // The path names a kind of device in angle brackets and then a control. No gamepad was added,
    // so the value goes to a virtual one, and the later sends for the same kind land on that same
    // device.
    EXPECT_TRUE(input.SendValueToControl("<Gamepad>/leftStick", InputValue::Vector({0.5f, 0})));
    EXPECT_TRUE(input.SendValueToControl("<Gamepad>/buttonSouth", InputValue::Scalar(1)));
    EXPECT_TRUE(input.SendValueToControl("<Keyboard>/space", InputValue::Scalar(1)));
    w.Frame(1.0 / 60);
    InputDevice* pad = input.VirtualDevice("Gamepad");
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->isVirtual());
    EXPECT_EQ(pad->ReadControl("leftStick")->AsVector2(), (Vector2{0.5f, 0}));
    EXPECT_TRUE(pad->IsPressed("buttonSouth"));
    EXPECT_FALSE(input.keyboard().IsPressed("space"));  // the real keyboard is apart
    EXPECT_TRUE(input.VirtualDevice("Keyboard")->IsPressed("space"));
    // The kind is matched without regard to case, and asking again gives the same device.
    EXPECT_EQ(input.VirtualDevice("gamepad"), pad);

    // In turn: no device part, no control, an unknown device kind, an unknown control, and a
    // single number sent to a stick that needs a vector.
    struct Bad {
        const char* path;
        InputValue value;
    } bad[] = {{"leftStick", InputValue::Scalar(1)},
               {"<Gamepad>", InputValue::Scalar(1)},
               {"<Nothing>/x", InputValue::Scalar(1)},
               {"<Gamepad>/nose", InputValue::Scalar(1)},
               {"<Gamepad>/leftStick", InputValue::Scalar(1)}};
    for (auto& b : bad) {
        // Emptied for each row, so a message left by the row before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(input.SendValueToControl(b.path, b.value, &error)) << b.path;
        EXPECT_FALSE(error.empty()) << b.path;
    }
}
