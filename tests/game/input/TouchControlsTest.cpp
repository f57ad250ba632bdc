// The on-screen controls driven by real fingers on the touchscreen, through the pointer
// events and the finger tracking, in a headless world on a canvas of 1920x1080 pixels.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Widgets.h"
#include "game/core/OverlayGate.h"
#include "game/input/ControlTypes.h"
#include "game/input/OnScreenMouse.h"
#include "game/input/OnScreenSectorStick.h"
#include "game/input/OnScreenStick.h"
#include "game/input/OnScreenStickTouch.h"

using namespace brisko;
using nlohmann::json;

namespace {

// Controls laid out in canvas units from the lower-left corner (the canvas is the window).
constexpr const char* kCanvas = R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "StickBg", "active": false, "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [200, 200]},
        {"type": "Image"}]},
    {"name": "StickRest", "active": false, "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [80, 80]},
        {"type": "Image"}]},
    {"name": "Stick", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [250, 250], "sizeDelta": [100, 100]},
        {"type": "Image"},
        {"type": "OnScreenStickTouch", "_images": ["Canvas/Stick"], "_bg": "Canvas/StickBg",
         "_joydtick": "Canvas/StickRest", "_canvas": "Canvas", "_anchoredPosition": [300, 300],
         "_interactDistance": [300, 300], "_controlPath": "<Gamepad>/leftStick"}]},
    {"name": "Look", "components": [{"type": "OnScreenMouse", "_canvas": "Canvas", "_anchoredPosition": [0, 0],
         "_interactDistance": [600, 600], "_controlPath": "<Gamepad>/rightStick"}]},
    {"name": "Pad", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [1000, 200],
         "sizeDelta": [200, 200]}],
     "children": [{"name": "Knob", "components": [
        {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
        {"type": "OnScreenSectorStick", "m_ControlPath": "<Gamepad>/dpad"}]}]},
    {"name": "Analog", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [1000, 700],
         "sizeDelta": [200, 200]}],
     "children": [{"name": "Knob", "components": [
        {"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
        {"type": "OnScreenStick", "_controlPath": "<XInputController>/leftStick"}]}]},
    {"name": "Jump", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [1700, 200],
         "sizeDelta": [150, 150]},
        {"type": "Image"},
        {"type": "OnScreenButton", "m_ControlPath": "<Gamepad>/buttonSouth", "_images": ["Canvas/Jump"]},
        {"type": "MobileMouseProtectorBreaker", "_onScreen": "Canvas/Look"}]}
]}]})";

// The scene above with its touchscreen, for one test at a time. Member order matters: input is
// made from w, screen comes from input, and saved is copied before the constructor body changes
// the window size.
struct TouchWorld {
    World w;
    InputSystem& input = InputSystem::Ensure(w);
    Touchscreen& screen = input.touchscreen();
    // A copy of the process-wide platform input, written back by the destructor so that the window
    // size does not leak into other tests.
    PlatformInput saved = PlatformInput::Get();

    TouchWorld() {
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterInputTypes();
        RegisterControlTypes();
        // Set before the scene loads: with a window of this size one canvas unit is one pixel, so
        // finger positions and anchored positions can be compared directly.
        PlatformInput::Get().windowWidth = 1920;
        PlatformInput::Get().windowHeight = 1080;
        w.LoadSceneNow(json::parse(kCanvas), "touch", -1);
        // One frame passes before a test puts a finger down, so a press meets controls that are
        // already running.
        Frame();
    }
    ~TouchWorld() { PlatformInput::Get() = saved; }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) w.Frame(1.0 / 60);
    }
    InputDevice& pad() { return *input.VirtualDevice("Gamepad"); }
    // Neither the device nor the control is checked for null, so the name must be one that the
    // virtual gamepad has.
    Vector2 Read(const char* control) { return pad().ReadControl(control)->AsVector2(); }
    float Button(const char* control) { return pad().ReadControl(control)->AsFloat(); }
    // The analog stick writes to a device of its own, so its leftStick cannot be mixed up with the
    // gamepad's, which OnScreenStickTouch drives.
    Vector2 Analog() { return input.VirtualDevice("XInputController")->ReadControl("leftStick")->AsVector2(); }
    template <class T>
    T& Get(const char* path) { return *w.FindByPath(path)->GetComponent<T>(); }
    RectTransform& Rect(const char* path) { return Get<RectTransform>(path); }
};

}  // namespace

TEST(OnScreenSectorStick, SectorsOfTheKnobAngle) {
    // No sector gives (7, 7), so seeing it proves that the previous value was kept.
    const Vector2 prev{7, 7};
    // Degrees from straight up, positive to the right. Sectors are 45 wide: 30 lies between 22.5
    // and 67.5 and gives (1, 1). An angle exactly on a border belongs to neither side and keeps
    // the previous value. Down spans the wrap, so 180 and -180 agree.
    struct Case {
        float angle;
        Vector2 sent;
    } cases[] = {
        {10, {0, 1}},      {22.5f, prev},     {30, {1, 1}},      {67.5f, prev},      {90, {1, 0}},
        {112.5f, prev},    {135, {1, -1}},    {157.5f, prev},    {170, {0, -1}},     {180, {0, -1}},
        {-180, {0, -1}},   {-170, {0, -1}},   {-157.5f, prev},   {-135, {-1, -1}},   {-90, {-1, 0}},
        {-67.5f, prev},    {-45, {-1, 1}},    {-22.5f, prev},    {-10, {0, 1}},      {0, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnScreenSectorStick::SectorOf(c.angle, prev), c.sent) << c.angle << " degrees";
}

TEST(OnScreenSectorStick, DragsWithinItsRangeAndLetsGoWhenTheFingerLifts) {
    TouchWorld t;
    auto& knob = t.Rect("Canvas/Pad/Knob");
    const Vector2 centre{1000, 200};
    // 200 units at 30 degrees to the right of straight up.
    const Vector2 drag{200 * std::sin(30 * float(M_PI) / 180), 200 * std::cos(30 * float(M_PI) / 180)};
    // The press gets a frame of its own, so that the later move is a drag from a known starting
    // point.
    t.screen.BeginTouch(0, centre);
    t.Frame();
    // The drag is about (100, 173.2), four times the range of 50. The knob is cut back to that
    // length but keeps its direction, so the angle still reads 30.
    t.screen.MoveTouch(0, centre + drag);
    // Two frames, because a control's value can be read from the virtual device one frame after
    // the control itself has changed.
    t.Frame(2);
    EXPECT_NEAR(knob.anchoredPosition.magnitude(), 50.0f, 1e-3f) << "the knob stops at its range";
    EXPECT_NEAR(t.Get<OnScreenSectorStick>("Canvas/Pad/Knob").angle(), 30.0f, 1e-3f);
    EXPECT_EQ(t.Read("dpad"), (Vector2{1, 1}));

    // A second finger far away does not release it while the first stays near its press.
    t.screen.BeginTouch(1, {1800, 1000});
    t.Frame(2);
    EXPECT_EQ(t.Read("dpad"), (Vector2{1, 1}));
    t.screen.EndTouch(1);

    t.screen.EndTouch(0);
    t.Frame();
    EXPECT_EQ(knob.anchoredPosition, (Vector2{0, 0})) << "the knob returns at once";
    // The knob was back a frame ago; the device's value follows now.
    t.Frame();
    EXPECT_EQ(t.Read("dpad"), (Vector2{0, 0}));

    // Straight down is down.
    t.screen.BeginTouch(2, centre);
    t.Frame();
    // 40 is short of the range of 50, yet the result is a full -1: this stick sends a direction,
    // not an amount.
    t.screen.MoveTouch(2, centre + Vector2{0, -40});
    t.Frame(2);
    EXPECT_EQ(t.Read("dpad"), (Vector2{0, -1}));
}

TEST(OnScreenStick, AnalogValueAndASecondFarFingerReleasesIt) {
    TouchWorld t;
    const Vector2 centre{1000, 700};
    t.screen.BeginTouch(0, centre);
    t.Frame();
    t.screen.MoveTouch(0, centre + Vector2{25, 0});
    t.Frame(2);
    EXPECT_EQ(t.Rect("Canvas/Analog/Knob").anchoredPosition, (Vector2{25, 0}));
    EXPECT_EQ(t.Analog(), (Vector2{0.5f, 0})) << "25 of a range of 50";
    // The first finger has not moved from its 25 units, so it is the new finger, 400 away from the
    // press, that releases the stick. The sector stick above holds on in the same situation.
    t.screen.BeginTouch(1, centre + Vector2{400, 0});
    t.Frame(2);
    EXPECT_EQ(t.Analog(), (Vector2{0, 0}));
    EXPECT_EQ(t.Rect("Canvas/Analog/Knob").anchoredPosition, (Vector2{0, 0}));

    // Caught by hand instead of with EXPECT_THROW, so that the message can be checked for the
    // argument's name.
    try {
        t.Get<OnScreenStick>("Canvas/Analog/Knob").OnDrag(nullptr);
        ADD_FAILURE() << "a drag without event data is refused";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("eventData"), std::string::npos);
    }
}

TEST(OnScreenButton, PressedByItsFingerAndReleasedWhenItWandersOff) {
    TouchWorld t;
    t.screen.BeginTouch(0, {1775, 275});
    t.Frame(2);
    EXPECT_EQ(t.Button("buttonSouth"), 1.0f);
    t.screen.MoveTouch(0, {1775, 575});  // 300 away: still held
    t.Frame(2);
    EXPECT_EQ(t.Button("buttonSouth"), 1.0f);
    // 305 from the press at y 275, where 300 was still held. The distance counts from the press
    // point, not from the button's centre.
    t.screen.MoveTouch(0, {1775, 580});
    t.Frame(2);
    EXPECT_EQ(t.Button("buttonSouth"), 0.0f) << "the finger is still down, but far from its press";
    // Lifting a finger that was already let go must not press or release anything again.
    t.screen.EndTouch(0);
    t.Frame(2);
    EXPECT_EQ(t.Button("buttonSouth"), 0.0f);
    // The press at (1775, 275) is outside the look control's 600 by 600 rectangle, so it is not
    // that rectangle that keeps the look control idle.
    EXPECT_FALSE(t.Get<OnScreenMouse>("Canvas/Look").holding()) << "a finger on the button does not look around";
}

// The box is 300 either side of (300, 300), so it covers 0 to 600 on both axes and x 601 just
// misses it.
TEST(OnScreenStickTouch, TakesAFingerInsideItsBoxAndMeasuresASquareRange) {
    TouchWorld t;
    auto& stick = t.Get<OnScreenStickTouch>("Canvas/Stick");
    t.screen.BeginTouch(0, {601, 100});  // just outside the box
    t.Frame();
    EXPECT_FALSE(stick.holding());
    t.screen.EndTouch(0);
    t.Frame();

    // The pivots are in the lower-left corner, so centring on the finger means taking off half the
    // size: 200 - 100 and 150 - 100 for the 200 wide background, 200 - 40 and 150 - 40 for the 80
    // wide rest.
    t.screen.BeginTouch(1, {200, 150});
    t.Frame();
    ASSERT_TRUE(stick.holding());
    EXPECT_TRUE(t.w.FindByPath("Canvas/StickBg")->activeSelf());
    EXPECT_EQ(t.Rect("Canvas/StickBg").anchoredPosition, (Vector2{100, 50})) << "centred on the finger";
    EXPECT_EQ(t.Rect("Canvas/StickRest").anchoredPosition, (Vector2{160, 110}));
    // The finger moves 100 on both axes, twice the range of 50, and each axis is cut to 1
    // separately; a round range would give about 0.71 each. The thumb is not cut back: 300 - 50
    // and 250 - 50 centre it on the finger.
    t.screen.MoveTouch(1, {300, 250});
    t.Frame(2);
    EXPECT_EQ(t.Read("leftStick"), (Vector2{1, 1})) << "each axis reaches 1 on its own";
    EXPECT_EQ(t.Rect("Canvas/Stick").anchoredPosition, (Vector2{250, 200})) << "the thumb follows the finger";
    // Measured from the press at (200, 150), not from the last position: 25 / 50 is 0.5 and -10 /
    // 50 is -0.2.
    t.screen.MoveTouch(1, {225, 140});
    t.Frame(2);
    EXPECT_EQ(t.Read("leftStick"), (Vector2{0.5f, -0.2f}));

    t.screen.EndTouch(1);
    t.Frame(2);
    EXPECT_FALSE(stick.holding());
    EXPECT_FALSE(t.w.FindByPath("Canvas/StickBg")->activeSelf());
    EXPECT_EQ(t.Read("leftStick"), (Vector2{0, 0}));
}

TEST(OnScreenMouse, FollowsItsOwnFingerWhileTheStickHoldsAnother) {
    TouchWorld t;
    auto& look = t.Get<OnScreenMouse>("Canvas/Look");
    // The stick's finger comes first, so it is the touchscreen's pointer.
    t.screen.BeginTouch(0, {200, 150});
    t.Frame();
    EXPECT_FALSE(look.holding()) << "inside the excluded rectangle";
    // Well outside the excluded rectangle, and the second finger down, so the look control has to
    // track it by its own touch and not by the pointer.
    t.screen.BeginTouch(1, {1200, 600});
    t.Frame();
    ASSERT_TRUE(look.holding());
    t.Frame();
    EXPECT_EQ(look.delta(), (Vector2{0, 0})) << "the first frame of a drag sends nothing";
    // The look finger moves by (10, -4) a frame and the delta stays at that, so it is the step
    // since the last frame and not the sum. The stick's finger moves 40 and then 30 sideways, so
    // following the wrong one would show at once.
    for (int i = 1; i <= 3; ++i) {
        t.screen.MoveTouch(1, {1200.0f + 10 * i, 600.0f - 4 * i});
        t.screen.MoveTouch(0, {210.0f + 30 * i, 150});  // the stick finger moves too
        t.Frame();
        EXPECT_EQ(look.delta(), (Vector2{10, -4})) << "frame " << i;
    }
    // The finger rests from here on. The device is one frame behind, so it still shows the last
    // step now and drops to zero a frame later.
    t.Frame();
    EXPECT_EQ(t.Read("rightStick"), (Vector2{10, -4}));
    t.Frame();
    EXPECT_EQ(t.Read("rightStick"), (Vector2{0, 0})) << "a finger at rest turns nothing";
    EXPECT_TRUE(t.Get<OnScreenStickTouch>("Canvas/Stick").holding()) << "both fingers worked at once";
    // Only the look finger lifts; the stick's finger stays down, so the release has to be matched
    // to the right touch.
    t.screen.EndTouch(1);
    t.Frame();
    EXPECT_FALSE(look.holding());
}

TEST(OnScreenControls, FadeBehindTheirOverlaysAndKeepWorking) {
    struct Case {
        OverlayMember member;
        bool fades;
    } cases[] = {{OverlayMember::SettingScreen, true}, {OverlayMember::AdsScreen, true},
                 {OverlayMember::AdPlaying, true},     {OverlayMember::AdsButtonView, false},
                 {OverlayMember::CourseWon, false},    {OverlayMember::Chat, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(OverlayGate::Name(c.member));
        // A new world for each overlay, so no faded image or held finger carries over from the
        // case before.
        TouchWorld t;
        // The gate is shared outside the world, so the condition is taken away again at the end of
        // the pass; otherwise later cases would see this overlay as open too.
        OverlayGate::Provide(c.member, [] { return true; });
        t.screen.BeginTouch(0, {1775, 275});
        t.screen.BeginTouch(1, {200, 150});
        t.Frame();
        // 100 to the right is past the stick's range of 50, so a full (1, 0) is expected whether
        // the images are faded or not.
        t.screen.MoveTouch(1, {300, 150});
        t.Frame(2);
        // Fading touches only the colour's alpha. The button and stick values below are the same
        // in all the cases, so a hidden control still takes input.
        const float alpha = c.fades ? 0.0f : 1.0f;
        EXPECT_EQ(t.Get<Image>("Canvas/Jump").color.a, alpha);
        EXPECT_EQ(t.Get<Image>("Canvas/Stick").color.a, alpha);
        EXPECT_EQ(t.Button("buttonSouth"), 1.0f);
        EXPECT_EQ(t.Read("leftStick"), (Vector2{1, 0}));
        OverlayGate::Provide(c.member, nullptr);
    }
}
