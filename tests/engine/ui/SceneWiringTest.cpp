/*
 * Loads UI scenes from JSON and checks that widget fields and wired events work as the document
 * says. Loading resolves each wired call to an operation on a target component; a click then runs
 * those calls, and a slider changed that way raises its own event in turn. Problems in the wiring
 * show up as logged errors, so the fixture captures the log and the tests count them. The final
 * test leaves scenes aside and sends each component's fields through a write, a read and a second
 * write.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

using namespace brisko;
using nlohmann::json;

namespace {

class UiScene : public ::testing::Test {
protected:
    // The component types have to be registered before a scene is loaded or the registry is
    // searched, since both find types there.
    void SetUp() override {
        RegisterCoreTypes();
        RegisterUiTypes();
        // SetLogger hands back the logger it replaces, which is kept so that TearDown can restore
        // it for tests outside this fixture.
        _previous = Log::SetLogger(_log);
    }
    void TearDown() override { Log::SetLogger(_previous); }

    template <class T>
    T* Get(World& w, const char* path) {
        // Gives null for a missing object as well as a missing component, so a wrong path fails an
        // assertion instead of crashing.
        GameObject* go = w.FindByPath(path);
        return go ? go->GetComponent<T>() : nullptr;
    }

    // The framework builds a new fixture for each test, so error counts start from zero.
    std::shared_ptr<CapturingLogger> _log = std::make_shared<CapturingLogger>();
    std::shared_ptr<ILogger> _previous;
};

// Two values exceed their limits: fillAmount 5, and a seven-letter name with a limit of 4. The
// "dynamic" call passes on the slider's new value, where the button's calls pass their fixed
// "arg". Mirror's maximum of 100 lets it take the forwarded value unchanged.
const char* kScene = R"({
  "objects": [
    {"name": "Canvas", "components": [{"type": "Canvas", "sortingOrder": 2}], "children": [
      {"name": "Volume", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -40], "sizeDelta": [300, 20]},
        {"type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 2,
         "onValueChanged": [{"target": "Canvas/Mirror", "component": "Slider", "method": "SetValue",
                             "dynamic": true}]}
      ]},
      {"name": "Mirror", "components": [{"type": "Slider", "maxValue": 100}]},
      {"name": "Name", "components": [{"type": "InputField", "characterLimit": 4, "text": "Алексей"}]},
      {"name": "Reset", "components": [
        {"type": "Image", "color": "#3366CC", "sprite": "button", "imageType": "Filled", "fillAmount": 5},
        {"type": "Button", "onClick": [
          {"target": "Canvas/Volume", "component": "Slider", "method": "SetValue", "arg": 7},
          {"target": "Canvas/Name", "component": "InputField", "method": "SetText", "arg": "Боб"},
          {"target": "Canvas/Label", "component": "Text", "method": "SetAlpha", "arg": 0.5}
        ]}
      ]},
      {"name": "Label", "components": [
        {"type": "Text", "text": "<b>Vol</b>", "fontSize": 20, "alignment": "MiddleLeft", "color": [1, 0, 0, 1]}
      ]},
      {"name": "Panel", "components": [{"type": "CanvasGroup", "alpha": 0.5, "interactable": false}]}
    ]}
  ]
})";

}  // namespace

TEST_F(UiScene, ButtonWiredToSliderSetValueWithAFixedArgument) {
    World w;
    w.LoadSceneNow(json::parse(kScene), "ui", -1);
    auto* volume = Get<Slider>(w, "Canvas/Volume");
    auto* mirror = Get<Slider>(w, "Canvas/Mirror");
    auto* button = Get<Button>(w, "Canvas/Reset");
    auto* name = Get<InputField>(w, "Canvas/Name");
    auto* label = Get<Text>(w, "Canvas/Label");
    // Stops here if a lookup failed, because all five pointers are dereferenced below.
    ASSERT_TRUE(volume && mirror && button && name && label);

    // Fields from the document.
    EXPECT_EQ(volume->maxValue, 10.0f);
    EXPECT_TRUE(volume->wholeNumbers);
    EXPECT_EQ(volume->value(), 2.0f);
    EXPECT_EQ(mirror->value(), 0.0f);  // the loaded value raised nothing
    // The limit counts letters, not bytes: these four Cyrillic letters take eight bytes in UTF-8.
    EXPECT_EQ(name->text(), "Алек");
    EXPECT_EQ(label->alignment, TextAlignment::MiddleLeft);
    EXPECT_EQ(label->fontSize, 20);
    EXPECT_EQ(label->color, Color::red());
    EXPECT_EQ(Get<RectTransform>(w, "Canvas/Volume")->sizeDelta, (Vector2{300, 20}));
    // The document's 5 was cut to the top of the range, 1.
    EXPECT_EQ(Get<Image>(w, "Canvas/Reset")->fillAmount(), 1.0f);
    EXPECT_EQ(Get<Image>(w, "Canvas/Reset")->sprite, "button");
    EXPECT_EQ(Get<Image>(w, "Canvas/Reset")->type, ImageType::Filled);
    // Counts the calls wired in the document; the code listener is added only afterwards.
    EXPECT_EQ(button->onClick.PersistentCallCount(), 3u);

    int codeListener = 0;
    button->onClick.AddListener(button, [&] { ++codeListener; });
    w.Step(1);
    // One click runs all three wired calls. Volume goes from 2 to 7, inside its range of 0 to 10,
    // and that change sends 7 on to Mirror before the checks below.
    button->Click();
    EXPECT_EQ(volume->value(), 7.0f);
    EXPECT_EQ(mirror->value(), 7.0f);  // through the slider's own wired event
    EXPECT_EQ(name->text(), "Боб");
    EXPECT_EQ(label->alpha(), 0.5f);
    EXPECT_EQ(codeListener, 1);

    // Clicking again sets the same value: the slider raises nothing.
    int changes = 0;
    // Attached after the first click, so it sees only the second, when Volume already holds 7.
    volume->onValueChanged.AddListener([&](float) { ++changes; });
    button->Click();
    EXPECT_EQ(changes, 0);

    // Inside the non-interactable group, the same wiring would not fire.
    button->transform().SetParent(&w.FindByPath("Canvas/Panel")->transform(), false);
    // A direct SetValue is not stopped by the group. It also moves the slider off 7, so a click
    // that did get through would be noticed.
    volume->SetValue(1);
    button->Click();
    EXPECT_EQ(volume->value(), 1.0f);
    // Panel's is the only CanvasGroup above the button, so the result is its alpha of 0.5.
    EXPECT_EQ(GroupAlpha(*button), 0.5f);

    EXPECT_EQ(_log->Count(LogLevel::Error), 0u);
}

// One call names an unknown method, the other passes a string where a number is needed. Each is
// dropped with one error of its own, while the objects themselves still load.
TEST_F(UiScene, WiringToAMissingOperationIsReported) {
    World w;
    json doc = json::parse(R"({"objects": [
      {"name": "S", "components": [{"type": "Slider"}]},
      {"name": "B", "components": [{"type": "Button", "onClick": [
        {"target": "S", "component": "Slider", "method": "Explode", "arg": 1},
        {"target": "S", "component": "Slider", "method": "SetValue", "arg": "seven"}
      ]}]}
    ]})");
    w.LoadSceneNow(doc, "bad", -1);
    EXPECT_EQ(w.FindByPath("B")->GetComponent<Button>()->onClick.PersistentCallCount(), 0u);
    EXPECT_EQ(_log->Count(LogLevel::Error), 2u);
}

// Every widget's fields survive a write and a read: set, write, read into a fresh one,
// write again, and compare.
TEST_F(UiScene, EveryWidgetsFieldsRoundTrip) {
    // Each value set below has to differ from the component's default, or the last loop of this
    // test fails. A new field needs a line here too.
    World w;
    auto* go = w.CreateGameObject("all");
    auto* rect = go->AddComponent<RectTransform>();
    rect->anchorMin = {0, 0.25f};
    rect->anchorMax = {1, 0.75f};
    rect->pivot = {0, 1};
    rect->anchoredPosition = {5, -6};
    rect->sizeDelta = {7, 8};
    auto* canvas = go->AddComponent<Canvas>();
    canvas->referenceResolution = {1280, 720};
    canvas->sortingOrder = 3;
    canvas->ignoreReservedBottom = true;
    canvas->worldSpace = true;
    canvas->worldUnitsPerPixel = 0.02f;
    auto* text = go->AddComponent<Text>();
    text->text = "<b>Привет</b>";
    text->fontSize = 12;
    text->bold = true;
    text->richText = false;
    text->alignment = TextAlignment::LowerRight;
    text->color = {0.5f, 0.25f, 1, 0.75f};
    text->raycastTarget = false;
    auto* image = go->AddComponent<Image>();
    image->sprite = "heart";
    image->type = ImageType::Filled;
    image->fillOrigin = FillOrigin::Right;
    image->SetFillAmount(0.5f);
    image->color = {0, 0, 0, 0.5f};
    image->raycastTarget = false;
    auto* button = go->AddComponent<Button>();
    button->interactable = false;
    auto* slider = go->AddComponent<Slider>();
    slider->minValue = -1;
    slider->maxValue = 3;
    slider->wholeNumbers = true;
    slider->interactable = false;
    // Set after the range: 2 is whole and lies between -1 and 3, so it is kept as given.
    slider->SetValueWithoutNotify(2);
    auto* field = go->AddComponent<InputField>();
    field->characterLimit = 9;
    field->interactable = false;
    field->SetTextWithoutNotify("abc");
    auto* group = go->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    group->interactable = false;
    group->blocksRaycasts = false;
    group->ignoreParentGroups = true;

    // The list type is spelled out because the pointers have different types and could not be
    // deduced as one.
    for (Component* c : std::initializer_list<Component*>{rect, canvas, text, image, button, slider, field, group}) {
        const ComponentType* type = ComponentRegistry::Get().FindFor(*c);
        ASSERT_NE(type, nullptr);
        json written = json::object();
        // The same Fields method serves both directions, and the visitor's mode decides whether
        // values go into the document or come out of it.
        FieldVisitor wv(FieldVisitor::Mode::Write, written, nullptr);
        c->Fields(wv);
        EXPECT_FALSE(written.empty()) << type->name;

        // Starts from defaults, so only what the document carries can make the second write equal
        // the first.
        auto fresh = type->create();
        FieldVisitor rv(FieldVisitor::Mode::Read, written, nullptr);
        fresh->Fields(rv);
        json again = json::object();
        FieldVisitor wv2(FieldVisitor::Mode::Write, again, nullptr);
        fresh->Fields(wv2);
        EXPECT_EQ(written, again) << type->name;
        // A fresh component differs: every field set above is in the document.
        json defaults = json::object();
        FieldVisitor wv3(FieldVisitor::Mode::Write, defaults, nullptr);
        type->create()->Fields(wv3);
        // A field left at its default would survive the round trip even if reading ignored it, so
        // equality above proves nothing for such a field. This loop rules that out.
        for (auto& [key, value] : defaults.items())
            if (value.is_array() && value.empty()) continue;  // events without calls
            else EXPECT_NE(value, written[key]) << type->name << "." << key;
    }
    EXPECT_EQ(_log->Count(LogLevel::Error), 0u);
}
