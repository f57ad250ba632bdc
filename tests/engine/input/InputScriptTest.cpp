/*
 * Covers input scripts, which are JSON lists of timed events that stand in for a person at the
 * controls. The tests parse the text into events, hand them to an InputScriptPlayer added to a
 * World, and step frames of known length to see each event reach the devices in the first frame
 * whose time has come. Malformed scripts must fail as a whole with a message that points at the
 * problem. Events that press a named button go through a handler supplied by the caller, and one
 * it declines is logged and passed over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"

using namespace brisko;

TEST(InputScript, EventsReachTheDevicesInTheFrameTheirTimeComes) {
    std::vector<InputScriptEvent> events;
    std::string error;
    // The release at 0.05 is written first on purpose, so the parser has to sort by time. If it
    // kept the written order, the release would not end up last.
    ASSERT_TRUE(ParseInputScript(R"([
        {"t": 0.05, "key": "w", "down": false},
        {"t": 0, "key": "W", "down": true},
        {"t": 0.02, "mouseDelta": [3, -4]},
        {"t": 0.02, "scroll": 240},
        {"t": 0.04, "mouseButton": "right", "down": true},
        {"t": 0.04, "click": [100, 50]},
        {"t": 0.04, "text": "hi"}
    ])",
                                 events, error))
        << error;
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].t, 0.0);  // in time order
    // The script says "W", and the event holds the device's own spelling of the key.
    EXPECT_EQ(events[0].name, "w");

    World world;
    auto& input = InputSystem::Ensure(world);
    auto* player = world.AddSystem(std::make_unique<InputScriptPlayer>(events));
    int leftPresses = 0;
    std::string typed;
    input.keyboard().onTextInput.AddListener([&](std::string t) { typed += t; });

    world.Frame(0.01);  // t = 0.01
    // The key reads as down in the very frame that plays the event, so the player has to feed the
    // devices before the input pass of that frame.
    EXPECT_TRUE(input.keyboard().IsPressed("w"));
    EXPECT_EQ(input.mouse().delta(), (Vector2{0, 0}));
    world.Frame(0.01);  // t = 0.02: exactly on time
    EXPECT_EQ(input.mouse().delta(), (Vector2{3, -4}));
    EXPECT_EQ(input.mouse().scroll(), (Vector2{0, 240}));
    world.Frame(0.02);  // t = 0.04
    leftPresses += input.mouse().WasPressedThisFrame(MouseButton::Left) ? 1 : 0;
    EXPECT_EQ(leftPresses, 1);
    // A click is one event but makes both a press and a release, and both edges show in the same
    // pass. The click also puts the pointer at its own position, (100, 50).
    EXPECT_TRUE(input.mouse().WasReleasedThisFrame(MouseButton::Left));
    EXPECT_EQ(input.mouse().position(), (Vector2{100, 50}));
    // The script never lets the right button go, so it stays down, unlike the click.
    EXPECT_TRUE(input.mouse().IsPressed(MouseButton::Right));
    EXPECT_EQ(typed, "hi");
    // The key release at 0.05 is still to come. The player counts as finished only when its last
    // event has been played.
    EXPECT_FALSE(player->finished());
    world.Frame(0.02);  // t = 0.06
    EXPECT_FALSE(input.keyboard().IsPressed("w"));
    EXPECT_TRUE(player->finished());
}

TEST(InputScript, FingersComeDownMoveAndLiftIndependently) {
    std::vector<InputScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript(R"([
        {"t": 0, "finger": 0, "down": [100, 200]},
        {"t": 0.02, "finger": 1, "down": [900, 300]},
        {"t": 0.02, "finger": 0, "move": [140, 260]},
        {"t": 0.04, "finger": 0, "up": true}
    ])",
                                 events, error))
        << error;
    World world;
    auto& input = InputSystem::Ensure(world);
    world.AddSystem(std::make_unique<InputScriptPlayer>(events));
    std::vector<int> downs;
    input.touchscreen().onFingerDown.AddListener([&](const Touch& t) { downs.push_back(t.touchId); });

    world.Frame(0.01);
    ASSERT_EQ(input.touchscreen().touches().size(), 1u);
    EXPECT_EQ(input.touchscreen().touches()[0].position, (Vector2{100, 200}));
    world.Frame(0.01);  // t = 0.02
    ASSERT_EQ(input.touchscreen().touches().size(), 2u);
    // Both events at 0.02 are played in one frame. Finger 0 moves by 140-100 = 40 and 260-200 =
    // 60, and finger 1 landing beside it leaves that delta alone.
    EXPECT_EQ(input.touchscreen().touches()[0].position, (Vector2{140, 260}));
    EXPECT_EQ(input.touchscreen().touches()[0].delta, (Vector2{40, 60}));
    EXPECT_EQ(input.touchscreen().touches()[1].position, (Vector2{900, 300}));
    world.Frame(0.02);  // t = 0.04: finger 0 lifts, still listed once as ended
    EXPECT_EQ(input.touchscreen().touches()[0].phase, TouchPhase::Ended);
    world.Frame(0.02);
    ASSERT_EQ(input.touchscreen().touches().size(), 1u);
    // The finger number in the script is the touch id on the screen, so finger 1 is still touch 1
    // after finger 0 has left the list.
    EXPECT_EQ(input.touchscreen().touches()[0].touchId, 1);
    EXPECT_EQ(downs, (std::vector<int>{0, 1}));
}

TEST(InputScript, BadScriptsAreRefusedWithTheEntryNamed) {
    // Each row pairs a script with a piece of the message it must produce. Entries are counted
    // from 0, so the second entry of a list is "event 1".
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"{", "not valid JSON"},
        {R"({"t": 0})", "array"},
        {R"([{"key": "w", "down": true}])", "event 0: \"t\""},
        {R"([{"t": -1, "key": "w", "down": true}])", "\"t\""},
        {R"([{"t": 0, "key": "w", "down": true}, {"t": 0, "key": "ww", "down": true}])", "event 1: unknown key \"ww\""},
        {R"([{"t": 0, "key": "w"}])", "\"down\""},
        {R"([{"t": 0, "mouseDelta": [1]}])", "[x, y]"},
        {R"([{"t": 0, "mouseDelta": [1, "a"]}])", "[x, y]"},
        {R"([{"t": 0, "mouseButton": "thumb", "down": true}])", "left, right"},
        {R"([{"t": 0, "scroll": "up"}])", "\"scroll\""},
        {R"([{"t": 0, "text": 5}])", "\"text\""},
        {R"([{"t": 0}])", "exactly one"},
        {R"([{"t": 0, "key": "w", "down": true, "scroll": 1}])", "exactly one"},
        {R"([3])", "an object"},
        {R"([{"t": 0, "finger": -1, "down": [1, 2]}])", "finger number"},
        {R"([{"t": 0, "finger": 0}])", "exactly one of \"down\""},
        {R"([{"t": 0, "finger": 0, "down": [1, 2], "up": true}])", "exactly one of \"down\""},
        {R"([{"t": 0, "finger": 0, "move": [1]}])", "\"move\" must be [x, y]"},
        {R"([{"t": 0, "finger": 0, "up": false}])", "\"up\" must be true"},
        {R"([{"t": 0, "press": 3}])", "\"press\" must be the name"},
        {R"([{"t": 0, "press": ""}])", "\"press\" must be the name"},
    };
    for (auto& c : cases) {
        std::vector<InputScriptEvent> events;
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.text, events, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
        // Nothing is handed over from a refused script, even when its first entry was good, as in
        // the row with the unknown key "ww".
        EXPECT_TRUE(events.empty());
    }
    std::vector<InputScriptEvent> events;
    std::string error;
    EXPECT_FALSE(LoadInputScript("/nonexistent/script.json", events, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(InputScript, APressGoesToTheHandlerInItsFrameAndOneWithNothingToPressIsSkipped) {
    std::vector<InputScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript(R"([{"t": 0.5, "press": "PlayOnline"}, {"t": 0.5, "press": "Hidden"},
                                     {"t": 1.0, "press": "PlayOnline"}])",
                                 events, error))
        << error;
    // The capturing logger takes the place of the normal one for the whole process, so it is taken
    // out again after the last check that needs it.
    auto logs = std::make_shared<CapturingLogger>();
    Log::SetLogger(logs);
    World world;
    std::vector<std::pair<std::string, double>> pressed;
    // The handler's answer decides what happens: true means the button was pressed, false that
    // there was nothing to press. "Hidden" gets false and so ends up as a warning.
    world.AddSystem(std::make_unique<InputScriptPlayer>(events, [&](World& w, const std::string& name) {
        if (name != "PlayOnline") return false;
        pressed.emplace_back(name, w.time().unscaledTime);
        return true;
    }));
    // 29 frames reach 29/60, about 0.483, which is short of 0.5. The thirtieth gets there, and
    // both presses due at 0.5 are dealt with in it.
    for (int i = 0; i < 29; ++i) world.Frame(1.0 / 60);
    EXPECT_TRUE(pressed.empty());
    world.Frame(1.0 / 60);
    ASSERT_EQ(pressed.size(), 1u);
    // The time is a sum of thirty steps of 1/60, which need not come to exactly 0.5.
    EXPECT_NEAR(pressed[0].second, 0.5, 1e-9);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "no shown button Hidden to press"));
    for (int i = 0; i < 30; ++i) world.Frame(1.0 / 60);
    EXPECT_EQ(pressed.size(), 2u) << "the script goes on after a skipped press";
    Log::SetLogger(nullptr);

    // With no handler at all a press is only logged.
    World bare;
    bare.AddSystem(std::make_unique<InputScriptPlayer>(events));
    // 61 frames go just past 1.0, so all three presses come due with no handler to take them.
    for (int i = 0; i < 61; ++i) bare.Frame(1.0 / 60);
}
