#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/render/CanvasLayout.h"
#include "engine/render/Renderers.h"
#include "engine/render/WidgetInput.h"
#include "engine/input/InputSystem.h"

using namespace brisko;

namespace {
// A 1920x1080 window, so canvas units are pixels. Widgets wired as a scene would wire them.
const char* kScene = R"({"objects": [
  {"name": "Counter", "components": [{"type": "Slider", "minValue": 0, "maxValue": 100, "wholeNumbers": true}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Play", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [100, 100], "sizeDelta": [200, 80]},
      {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "Counter", "component": "Slider", "method": "SetValue", "arg": 7}]}],
     "children": [{"name": "Label", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40]},
      {"type": "Text", "text": "Play"}]}]},
    {"name": "Cover", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [250, 100], "sizeDelta": [100, 80]},
      {"type": "Image"}]},
    {"name": "Volume", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [100, 300], "sizeDelta": [400, 40]},
      {"type": "Slider", "minValue": 0, "maxValue": 1}]},
    {"name": "Turn", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [1000, 100], "sizeDelta": [400, 400]},
      {"type": "DragArea"}]},
    {"name": "Name", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "anchoredPosition": [100, 500], "sizeDelta": [400, 60]},
      {"type": "InputField", "characterLimit": 5}]}
  ]}]})";

class WidgetInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterRenderTypes();
        world.LoadSceneNow(nlohmann::json::parse(kScene), "widgets", -1);
        in.windowWidth = 1920;
        in.windowHeight = 1080;
    }
    // One frame of pointer input at p with the left button up or down.
    void Pointer(Vector2 p, bool down) {
        in.BeginFrame();
        in.mousePressedThisFrame[0] = down && !in.mouseDown[0];
        in.mouseReleasedThisFrame[0] = !down && in.mouseDown[0];
        in.mouseDown[0] = down;
        in.mousePosition = p;
        input.Process(world, in);
    }
    template <class T>
    T* Get(const char* path) {
        return world.FindByPath(path)->GetComponent<T>();
    }
    World world;
    PlatformInput in;
    WidgetInput input;
};
}  // namespace

TEST_F(WidgetInputTest, APressAndReleaseOnAButtonRaisesItsWiredClick) {
    auto* counter = Get<Slider>("Counter");
    Pointer({200, 140}, true);  // on the button's label, which belongs to the button
    EXPECT_EQ(counter->value(), 0);  // nothing on the press itself
    Pointer({160, 150}, false);
    EXPECT_EQ(counter->value(), 7);

    // Pressed on the button, released off it: no click.
    counter->SetValue(0);
    Pointer({150, 140}, true);
    Pointer({900, 900}, false);
    EXPECT_EQ(counter->value(), 0);

    // The image drawn over the button's right end takes the press there.
    Pointer({280, 140}, true);
    Pointer({280, 140}, false);
    EXPECT_EQ(counter->value(), 0);

    // A button that is not interactable ignores presses.
    Get<Button>("Canvas/Play")->SetInteractable(false);
    Pointer({150, 140}, true);
    Pointer({150, 140}, false);
    EXPECT_EQ(counter->value(), 0);
}

TEST_F(WidgetInputTest, AFingerActsLikeTheMouse) {
    auto* counter = Get<Slider>("Counter");
    in.BeginFrame();
    in.touches.push_back({3, {150, 140}, true});
    input.Process(world, in);
    in.BeginFrame();
    in.touches[0].down = false;
    input.Process(world, in);
    EXPECT_EQ(counter->value(), 7);
}

TEST_F(WidgetInputTest, SlidersFollowADragAndStayInRange) {
    auto* volume = Get<Slider>("Canvas/Volume");
    std::vector<float> seen;
    volume->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    Pointer({200, 320}, true);  // a quarter along
    EXPECT_FLOAT_EQ(volume->value(), 0.25f);
    Pointer({400, 900}, true);  // dragging keeps hold even off the slider
    EXPECT_FLOAT_EQ(volume->value(), 0.75f);
    Pointer({2000, 320}, true);
    EXPECT_FLOAT_EQ(volume->value(), 1.0f);
    Pointer({2000, 320}, false);
    Pointer({200, 900}, false);  // moving without a press changes nothing
    EXPECT_FLOAT_EQ(volume->value(), 1.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.75f, 1.0f}));
}

// A drag area reports each frame's movement while the pointer that went down on it is held,
// on or off it; a press elsewhere or a move without a press reports nothing.
TEST_F(WidgetInputTest, DragAreasReportThePointersMovementWhileHeld) {
    auto* turn = Get<DragArea>("Canvas/Turn");
    std::vector<Vector2> seen;
    turn->onDrag.AddListener([&](Vector2 d) { seen.push_back(d); });
    Pointer({1100, 200}, true);
    Pointer({1130, 190}, true);
    Pointer({1130, 190}, true);  // no movement, no event
    Pointer({1700, 195}, true);  // off the area, still held
    Pointer({1700, 195}, false);
    Pointer({1100, 200}, false);
    Pointer({100, 900}, true);  // down elsewhere, then over it
    Pointer({1100, 200}, true);
    Pointer({1100, 200}, false);
    EXPECT_EQ(seen, (std::vector<Vector2>{{30, -10}, {570, 5}}));
    turn->interactable = false;
    Pointer({1100, 200}, true);
    Pointer({1150, 200}, true);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WidgetInputTest, InputFieldsTakeFocusTypedTextAndEndTheEditOnEnterOrClickAway) {
    auto* field = Get<InputField>("Canvas/Name");
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string s) { ended.push_back(s); });

    in.BeginFrame();
    in.textThisFrame = "lost";
    input.Process(world, in);  // typing without focus goes nowhere
    EXPECT_EQ(field->text(), "");

    Pointer({150, 520}, true);
    Pointer({150, 520}, false);
    EXPECT_TRUE(field->isFocused());
    in.BeginFrame();
    in.textThisFrame = "Ёжик!!";  // Cyrillic, cut at the 5 code point limit
    input.Process(world, in);
    EXPECT_EQ(field->text(), "Ёжик!");
    in.BeginFrame();
    in.backspaceThisFrame = true;
    input.Process(world, in);
    EXPECT_EQ(field->text(), "Ёжик");
    in.BeginFrame();
    in.enterThisFrame = true;
    input.Process(world, in);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"Ёжик"}));

    // Clicking somewhere else also ends an edit.
    Pointer({150, 520}, true);
    Pointer({150, 520}, false);
    Pointer({1500, 900}, true);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(WidgetInputTest, AFieldFocusedByCodeTakesTypingButNotTheEnterThatOpenedIt) {
    auto* field = Get<InputField>("Canvas/Name");
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](std::string s) { ended.push_back(s); });
    field->ActivateInputField();
    in.BeginFrame();
    in.enterThisFrame = true;
    in.textThisFrame = "hi";
    input.Process(world, in);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->text(), "hi");
    EXPECT_TRUE(ended.empty());
    in.BeginFrame();
    in.enterThisFrame = true;
    input.Process(world, in);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"hi"}));
    // Focused again by code while the widget layer still knew it: typing goes on.
    field->ActivateInputField();
    in.BeginFrame();
    in.textThisFrame = "!";
    input.Process(world, in);
    EXPECT_EQ(field->text(), "hi!");
}

TEST_F(WidgetInputTest, HiddenOrBlockedWidgetsTakeNoPresses) {
    auto* counter = Get<Slider>("Counter");
    auto* group = world.FindByPath("Canvas")->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    Pointer({150, 140}, true);
    Pointer({150, 140}, false);
    EXPECT_EQ(counter->value(), 0);
    group->blocksRaycasts = true;
    world.FindByPath("Canvas/Play")->SetActive(false);
    Pointer({150, 140}, true);
    Pointer({150, 140}, false);
    EXPECT_EQ(counter->value(), 0);
    EXPECT_EQ(input.HitTest(world, {150, 140}, {1920, 1080}), nullptr);
}

TEST_F(WidgetInputTest, ClicksFromTheInputDevicesReachButtonsInTheFrameLoop) {
    // The window's events and input scripts both arrive as device changes.
    auto& shared = PlatformInput::Get();
    PlatformInput saved = shared;
    shared.windowWidth = 1920;
    shared.windowHeight = 1080;
    WidgetInput::Ensure(world);
    auto* sys = InputSystem::Of(world);
    ASSERT_TRUE(sys);
    auto* counter = Get<Slider>("Counter");

    sys->mouse().WarpTo({150, 140});
    sys->mouse().Press(MouseButton::Left);
    sys->mouse().Release(MouseButton::Left);  // down and up between two frames: still a click
    world.Frame(1.0 / 60.0);
    EXPECT_EQ(counter->value(), 7);

    counter->SetValue(0);
    sys->touchscreen().BeginTouch(1, {160, 150});
    world.Frame(1.0 / 60.0);
    EXPECT_EQ(counter->value(), 0);
    sys->touchscreen().EndTouch(1);
    world.Frame(1.0 / 60.0);
    EXPECT_EQ(counter->value(), 7);

    Get<InputField>("Canvas/Name")->ActivateInputField();
    sys->mouse().WarpTo({150, 520});
    sys->mouse().Press(MouseButton::Left);
    world.Frame(1.0 / 60.0);
    sys->mouse().Release(MouseButton::Left);
    sys->keyboard().Type("Abc");
    world.Frame(1.0 / 60.0);
    EXPECT_EQ(Get<InputField>("Canvas/Name")->text(), "Abc");
    shared = saved;
}
