/*
 * Checks how a NotificationList builds lines from a template and how a slot paints, fades and
 * removes them. Add creates a line, hands its options to the NotificationSlotText on it and
 * returns that slot, or null when no slot can be made. The frames run afterwards drive the delay
 * and the fade. Once a faded line has left the list its slot is gone too, so a test must watch it
 * through a Ref.
 */
#include "FrontEndWorld.h"
#include "engine/ui/Notifications.h"
#include "engine/ui/Tween.h"
#include "game/ui/NotificationSlotText.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

class NotificationTest : public FrontEndTest {
protected:
    /// A list whose line template has a text, a time stamp and an icon.
    NotificationList* MakeList(bool fade, std::string timeFormat) {
        // The slot's three fields name children of the line itself, so each copy made from the
        // template paints its own text, time and icon.
        json line = {{"name", "Line"},
                     {"components", {{{"type", "NotificationSlotText"}, {"m_Text", "Text"}, {"m_Time", "Time"}, {"m_Icon", "Icon"}}}},
                     {"children",
                      {{{"name", "Text"}, {"components", {{{"type", "Text"}}}}},
                       {{"name", "Time"}, {"components", {{{"type", "Text"}}}}},
                       {{"name", "Icon"}, {"components", {{{"type", "Image"}}}}}}}};
        auto* list = w.CreateGameObject("List")->AddComponent<NotificationList>();
        list->slotTemplate = TemplateRef{"Line", std::make_shared<Template>(Template{"Line", line})};
        list->fade = fade;
        list->timeFormat = std::move(timeFormat);
        return list;
    }
    static NotificationOptions Note(std::string text, std::string icon = "") {
        NotificationOptions o;
        o.text = std::move(text);
        // Opaque red, which the slot writes as the tag value #FF0000FF.
        o.color = Color{1, 0, 0, 1};
        o.icon = std::move(icon);
        // With this delay and the duration below, a fading line is solid until 1.0 s and fully
        // faded at 1.5 s.
        o.delay = 1.0f;
        o.duration = 0.5f;
        return o;
    }
};

}  // namespace

TEST_F(NotificationTest, ALineShowsItsColouredTextAStampAndItsIcon) {
    NotificationList* list = MakeList(false, "%H:%M");
    // The cast holds because the template's one slot component is a NotificationSlotText. Add can
    // return null, so the result is asserted before use.
    auto* slot = static_cast<NotificationSlotText*>(list->Add(Note("Saved", "check")));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_Text->text, "<color=#FF0000FF>Saved</color>");
    EXPECT_EQ(PlainText(slot->m_Text->text), "Saved");
    const std::string& stamp = slot->m_Time->text;  // "[HH:MM] "
    ASSERT_EQ(stamp.size(), 8u) << stamp;
    // In "[12:34] " the fixed characters sit at 0, 3, 6 and 7, and the digits checked below at 1,
    // 2, 4 and 5. The time itself depends on the clock, so only its shape is compared.
    EXPECT_EQ(stamp.substr(0, 1) + stamp.substr(3, 1) + stamp.substr(6), "[:] ") << stamp;
    for (size_t i : {1, 2, 4, 5}) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
    EXPECT_TRUE(slot->m_Icon->gameObject().activeSelf());
    EXPECT_EQ(slot->m_Icon->sprite, "check");

    slot->recolorText = false;
    // The flag takes effect when the slot is painted again, and the text then comes back without
    // its colour tag.
    slot->Repaint();
    EXPECT_EQ(slot->m_Text->text, "Saved");
}

TEST_F(NotificationTest, AnEmptyTimeFormatShowsNoStampAndNoIconHidesTheIcon) {
    NotificationList* list = MakeList(false, "");
    auto* slot = static_cast<NotificationSlotText*>(list->Add(Note("Hello")));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->m_Time->text, "");
    EXPECT_FALSE(slot->m_Icon->gameObject().activeSelf());

    // A slot without a notification repaints nothing.
    auto* bare = w.CreateGameObject("Bare")->AddComponent<NotificationSlotText>();
    bare->Repaint();
    EXPECT_FALSE(bare->HasNotification());
}

TEST_F(NotificationTest, AFadingLineWaitsItsDelayThenFadesOverItsDurationAndLeaves) {
    NotificationList* list = MakeList(true, "%H");
    auto* slot = static_cast<NotificationSlotText*>(list->Add(Note("Bye", "star")));
    ASSERT_NE(slot, nullptr);
    // This reference shows later whether the line was destroyed, without touching the slot, which
    // goes with it.
    Ref<GameObject> line(&slot->gameObject());
    Run(1.0);
    EXPECT_EQ(slot->m_Text->alpha(), 1.0f) << "no fade before the delay";
    // At 1.25 s the fade is half way. The wide bounds from 0.2 to 0.8 do not tie the test to one
    // easing curve.
    Run(0.25);
    EXPECT_GT(slot->m_Text->alpha(), 0.2f);
    EXPECT_LT(slot->m_Text->alpha(), 0.8f);
    EXPECT_NEAR(slot->m_Icon->alpha(), slot->m_Text->alpha(), 1e-6);
    // The total is now 1.6 s, just past the end of the fade at 1.5 s.
    Run(0.35);
    EXPECT_FALSE(line) << "the faded line has left the list";
    EXPECT_EQ(list->Count(), 0u);

    // Without the fade flag lines stay, up to the list's limit.
    list->fade = false;
    // Three lines against a limit of two leave two. The 3 s run is twice the life of a fading
    // line, so a line that still faded would be missed in the count.
    list->maxCount = 2;
    for (const char* t : {"a", "b", "c"}) list->Add(Note(t));
    Run(3.0);
    EXPECT_EQ(list->Count(), 2u);
}

TEST_F(NotificationTest, AnUnscaledNotificationFadesWhileTheGameIsPaused) {
    NotificationList* list = MakeList(true, "");
    NotificationOptions o = Note("Paused");
    o.unscaledTime = true;
    auto* slot = static_cast<NotificationSlotText*>(list->Add(o));
    // Scaled time stands still from here, so the fade can advance only on unscaled time; 1.6 s of
    // frames covers the delay and the fade.
    w.time().timeScale = 0;
    Run(1.6);
    EXPECT_EQ(slot->m_Text->alpha(), 0.0f);
    w.time().timeScale = 1;
}

TEST_F(NotificationTest, ATemplateWithoutASlotIsAClearError) {
    auto* list = w.CreateGameObject("List")->AddComponent<NotificationList>();
    ScopedLogCapture log;
    // No template is set yet, which is the first of the two failures. The second has a template
    // whose object carries no slot component, and each logs one error.
    EXPECT_EQ(list->Add(Note("x")), nullptr);
    json plain = {{"name", "Plain"}, {"components", {{{"type", "Text"}}}}};
    list->slotTemplate = TemplateRef{"Plain", std::make_shared<Template>(Template{"Plain", plain})};
    EXPECT_EQ(list->Add(Note("x")), nullptr);
    EXPECT_EQ(log->Count(LogLevel::Error), 2u);
    // A frame is run so that anything created and then destroyed by the failed Add is really gone
    // before the children are counted.
    Frame();
    EXPECT_EQ(list->transform().childCount(), 0u);
}
