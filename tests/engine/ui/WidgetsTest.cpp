#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ui/Widgets.h"

using namespace brisko;

// --- slider ---------------------------------------------------------------------------

TEST(Slider, NotifiesOnlyOnChangeAndClampsToTheRange) {
    World w;
    auto* s = w.CreateGameObject("slider")->AddComponent<Slider>();
    std::vector<float> seen;
    s->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    s->SetValue(0.5f);
    s->SetValue(0.5f);  // unchanged: no event
    EXPECT_EQ(seen, (std::vector<float>{0.5f}));

    s->SetValue(7.0f);  // clamped to the top
    EXPECT_EQ(s->value(), 1.0f);
    s->SetValue(2.0f);  // clamps to the same 1: no event
    s->SetValue(-3.0f);
    EXPECT_EQ(s->value(), 0.0f);
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 0.0f}));

    s->SetValue(std::numeric_limits<float>::quiet_NaN());  // ignored
    EXPECT_EQ(s->value(), 0.0f);
    s->SetValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(s->value(), 1.0f);
    EXPECT_EQ(seen.size(), 4u);
}

TEST(Slider, WithoutNotifyWholeNumbersAndRange) {
    World w;
    auto* s = w.CreateGameObject("slider")->AddComponent<Slider>();
    int events = 0;
    s->onValueChanged.AddListener([&](float) { ++events; });
    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;

    s->SetValueWithoutNotify(3.4f);
    EXPECT_EQ(s->value(), 3.0f);
    EXPECT_EQ(events, 0);
    s->SetValue(3.2f);  // rounds to the value it has: no event
    EXPECT_EQ(events, 0);
    s->SetValue(3.6f);
    EXPECT_EQ(s->value(), 4.0f);
    EXPECT_EQ(events, 1);
    EXPECT_FLOAT_EQ(s->normalizedValue(), 0.4f);

    s->SetNormalizedValue(1.0f);
    EXPECT_EQ(s->value(), 10.0f);
    EXPECT_EQ(events, 2);

    // A narrower range brings the value in, with notification.
    s->SetRange(0, 5);
    EXPECT_EQ(s->value(), 5.0f);
    EXPECT_EQ(events, 3);
    s->SetValueWithoutNotify(-100);
    EXPECT_EQ(s->value(), 0.0f);
    EXPECT_EQ(events, 3);
}

// --- input field ------------------------------------------------------------------------

TEST(InputField, CharacterLimitCountsCodePointsOfCyrillicText) {
    World w;
    auto* f = w.CreateGameObject("field")->AddComponent<InputField>();
    std::vector<std::string> changes;
    f->onValueChanged.AddListener([&](std::string t) { changes.push_back(t); });
    f->characterLimit = 5;

    f->SetText("Привет, мир");  // 11 letters, 20 bytes: cut to five letters, not five bytes
    EXPECT_EQ(f->text(), "Приве");
    EXPECT_EQ(changes, (std::vector<std::string>{"Приве"}));

    f->SetText("Приветствую");  // cut to the same text: no event
    EXPECT_EQ(changes.size(), 1u);

    f->SetTextWithoutNotify("");
    f->Type("Ёж");
    f->Type("ик");
    f->Type("и!");  // only one more fits
    EXPECT_EQ(f->text(), "Ёжики");
    f->Type("x");  // full: nothing changes, nothing is raised
    EXPECT_EQ(changes, (std::vector<std::string>{"Приве", "Ёж", "Ёжик", "Ёжики"}));

    f->Backspace();
    EXPECT_EQ(f->text(), "Ёжик");
    f->Backspace();
    f->Backspace();
    f->Backspace();
    EXPECT_EQ(f->text(), "Ё");
    f->Backspace();
    EXPECT_EQ(f->text(), "");
    f->Backspace();  // empty: nothing happens
    EXPECT_EQ(changes.back(), "");
    EXPECT_EQ(changes.size(), 9u);

    // Four-byte code points count once too.
    f->characterLimit = 2;
    f->SetText("😀😀😀");
    EXPECT_EQ(f->text(), "😀😀");
}

TEST(InputField, KeepsTextWellFormedAndSingleLine) {
    World w;
    auto* f = w.CreateGameObject("field")->AddComponent<InputField>();
    f->SetText(std::string("ok\xD0", 3));  // a cut-off Cyrillic letter
    EXPECT_EQ(f->text(), "ok\xEF\xBF\xBD");
    f->SetText("");
    f->Type("a\nb\tc\x1B");
    EXPECT_EQ(f->text(), "abc");
    f->characterLimit = 3;
    f->SetText(std::string("\xFF\xFE\xFDzz", 5));  // three bad bytes, each one replacement
    EXPECT_EQ(f->text(), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(InputField, FocusAndEndEdit) {
    World w;
    auto* f = w.CreateGameObject("field")->AddComponent<InputField>();
    std::vector<std::string> ended;
    f->onEndEdit.AddListener([&](std::string t) { ended.push_back(t); });

    f->ActivateInputField();
    EXPECT_TRUE(f->isFocused());
    f->Type("hi");
    f->EndEdit();
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"hi"}));

    f->DeactivateInputField();  // not focused: nothing to end
    EXPECT_EQ(ended.size(), 1u);
    f->ActivateInputField();
    f->DeactivateInputField();  // focus lost ends the edit once
    EXPECT_EQ(ended.size(), 2u);

    // Hiding the field drops the focus without ending the edit.
    f->ActivateInputField();
    f->gameObject().SetActive(false);
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(ended.size(), 2u);
    f->Type("x");  // not running: typing does not reach it
    EXPECT_EQ(f->text(), "hi");

    f->gameObject().SetActive(true);
    f->interactable = false;
    f->ActivateInputField();
    EXPECT_FALSE(f->isFocused());
    f->Type("x");
    EXPECT_EQ(f->text(), "hi");
    f->SetText("set from code");  // code may still set the text
    EXPECT_EQ(f->text(), "set from code");
}

// --- button and groups ------------------------------------------------------------------

TEST(Button, ClickIsGatedByInteractableRunningAndParentGroups) {
    World w;
    auto* root = w.CreateGameObject("root");
    auto* panel = w.CreateGameObject("panel", &root->transform());
    auto* go = w.CreateGameObject("button", &panel->transform());
    auto* b = go->AddComponent<Button>();
    int clicks = 0;
    b->onClick.AddListener([&] { ++clicks; });

    b->Click();
    EXPECT_EQ(clicks, 1);

    b->interactable = false;
    b->Click();
    EXPECT_EQ(clicks, 1);
    b->interactable = true;

    b->SetEnabled(false);
    b->Click();
    EXPECT_EQ(clicks, 1);
    b->SetEnabled(true);

    panel->SetActive(false);
    b->Click();
    EXPECT_EQ(clicks, 1);
    panel->SetActive(true);

    // A group two levels up turns interaction off; disabling the group lifts that.
    auto* group = root->AddComponent<CanvasGroup>();
    group->interactable = false;
    b->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b->IsClickable());
    group->SetEnabled(false);
    b->Click();
    EXPECT_EQ(clicks, 2);
    group->SetEnabled(true);

    // A nearer group that ignores its parents shields the button from the outer one.
    auto* inner = panel->AddComponent<CanvasGroup>();
    inner->ignoreParentGroups = true;
    b->Click();
    EXPECT_EQ(clicks, 3);
    inner->interactable = false;
    b->Click();
    EXPECT_EQ(clicks, 3);

    // A destroyed button raises nothing, even before the end of the frame.
    inner->interactable = true;
    w.Destroy(go);
    b->Click();
    EXPECT_EQ(clicks, 3);
}

TEST(Button, APressByNameFindsOnlyAButtonAPersonCouldPressNow) {
    World w;
    auto* hiddenPanel = w.CreateGameObject("Hidden");
    hiddenPanel->SetActive(false);
    auto* hidden = w.CreateGameObject("Play", &hiddenPanel->transform())->AddComponent<Button>();
    auto* locked = w.CreateGameObject("Play")->AddComponent<Button>();
    locked->interactable = false;
    auto* faded = w.CreateGameObject("Faded");
    faded->AddComponent<CanvasGroup>()->SetAlpha(0);
    w.CreateGameObject("Play", &faded->transform())->AddComponent<Button>();
    EXPECT_EQ(FindPressableButton(w, "Play"), nullptr);

    hiddenPanel->SetActive(true);
    EXPECT_EQ(FindPressableButton(w, "Play"), hidden);
    EXPECT_EQ(FindPressableButton(w, "play"), nullptr) << "names match exactly";
    EXPECT_EQ(FindPressableButton(w, "Hidden"), nullptr) << "an object without a button";
}

TEST(CanvasGroup, GroupAlphaMultipliesUpTheHierarchy) {
    World w;
    auto* root = w.CreateGameObject("root");
    auto* mid = w.CreateGameObject("mid", &root->transform());
    auto* leaf = w.CreateGameObject("leaf", &mid->transform());
    auto* img = leaf->AddComponent<Image>();
    EXPECT_EQ(GroupAlpha(*img), 1.0f);

    root->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    auto* midGroup = mid->AddComponent<CanvasGroup>();
    midGroup->SetAlpha(0.5f);
    EXPECT_FLOAT_EQ(GroupAlpha(*img), 0.25f);

    midGroup->SetAlpha(3.0f);  // clamped
    EXPECT_EQ(midGroup->alpha, 1.0f);
    EXPECT_FLOAT_EQ(GroupAlpha(*img), 0.5f);

    midGroup->SetAlpha(0.2f);
    midGroup->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(GroupAlpha(*img), 0.2f);
    midGroup->SetEnabled(false);
    EXPECT_FLOAT_EQ(GroupAlpha(*img), 0.5f);
}

// --- image and rectangles ---------------------------------------------------------------

TEST(Image, FillAmountIsClamped) {
    World w;
    auto* img = w.CreateGameObject("img")->AddComponent<Image>();
    EXPECT_EQ(img->fillAmount(), 1.0f);
    img->SetFillAmount(0.25f);
    EXPECT_EQ(img->fillAmount(), 0.25f);
    img->SetFillAmount(-1);
    EXPECT_EQ(img->fillAmount(), 0.0f);
    img->SetFillAmount(2);
    EXPECT_EQ(img->fillAmount(), 1.0f);
    img->SetFillAmount(std::nanf(""));
    EXPECT_EQ(img->fillAmount(), 1.0f);
    img->SetAlpha(0.5f);
    EXPECT_EQ(img->alpha(), 0.5f);
    EXPECT_EQ(img->color, (Color{1, 1, 1, 0.5f}));
}

TEST(RectTransform, RectanglesNestUnderTheCanvas) {
    World w;
    auto* canvasGo = w.CreateGameObject("Canvas");
    canvasGo->AddComponent<Canvas>();
    auto* panelGo = w.CreateGameObject("Panel", &canvasGo->transform());
    auto* panel = panelGo->AddComponent<RectTransform>();
    // Stretched over the whole canvas, 20 units in from each side.
    panel->anchorMin = {0, 0};
    panel->anchorMax = {1, 1};
    panel->sizeDelta = {-40, -40};
    EXPECT_EQ(panel->CanvasRect(), (UiRect{20, 20, 1880, 1040}));

    // A 100x50 box in the panel's top-right corner, pivot at its own top-right.
    auto* boxGo = w.CreateGameObject("Box", &panelGo->transform());
    auto* box = boxGo->AddComponent<RectTransform>();
    box->anchorMin = box->anchorMax = {1, 1};
    box->pivot = {1, 1};
    box->sizeDelta = {100, 50};
    box->anchoredPosition = {-10, -10};
    EXPECT_EQ(box->CanvasRect(), (UiRect{1790, 1000, 100, 50}));

    // Centred by default.
    auto* centred = w.CreateGameObject("Centre", &canvasGo->transform())->AddComponent<RectTransform>();
    EXPECT_EQ(centred->CanvasRect(), (UiRect{910, 490, 100, 100}));
}
