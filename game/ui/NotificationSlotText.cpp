/*
 * Repaint fills whichever of the three widgets are set and hands each visible part to DelayedFade.
 * That starts one routine per widget, which waits out the notification's delay and then fades the
 * widget to nothing, provided the owning list has fading on.
 */
#include "game/ui/NotificationSlotText.h"

#include <cstdio>

#include "engine/ui/Tween.h"

namespace brisko {

namespace {
std::string HexColor(const Color& c) {
    // Adding 0.5 rounds to the nearest step: 0.5 gives 128, written as 80, and opaque red becomes
    // #FF0000FF.
    auto byte = [](float v) { return static_cast<int>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return buf;
}
}  // namespace

void NotificationSlotText::Fields(FieldVisitor& v) {
    v("m_Text", m_Text);
    v("m_Time", m_Time);
    v("m_Icon", m_Icon);
    v("recolorText", recolorText);
}

void NotificationSlotText::Repaint() {
    if (!HasNotification()) return;
    const NotificationOptions& n = notification();
    NotificationList* owner = list();
    if (Text* t = m_Text.get()) {
        t->SetText(recolorText ? "<color=" + HexColor(n.color) + ">" + n.text + "</color>" : n.text);
        DelayedFade(t);
    }
    if (Text* t = m_Time.get()) {
        const bool stamped = owner && !owner->timeFormat.empty();
        // The empty string clears a stamp left by an earlier repaint.
        t->SetText(stamped ? "[" + owner->TimeStamp() + "] " : "");
        DelayedFade(t);
    }
    if (Image* icon = m_Icon.get()) {
        const bool hasIcon = !n.icon.empty();
        icon->gameObject().SetActive(hasIcon);
        if (hasIcon) {
            icon->SetSprite(n.icon);
            DelayedFade(icon);
        }
    }
}

void NotificationSlotText::DelayedFade(Graphic* target) {
    NotificationList* owner = list();
    if (!owner || !owner->fade || !isActiveAndEnabled()) return;
    const NotificationOptions& n = notification();
    // The values are passed by copy, so the routine does not depend on n after the wait.
    StartRoutine(FadeAfter(Ref<Graphic>(target), n.delay, n.duration, n.unscaledTime));
}

Routine NotificationSlotText::FadeAfter(Ref<Graphic> target, float delay, float duration, bool unscaled) {
    if (unscaled)
        co_await Wait::RealSeconds(delay);
    else
        co_await Wait::Seconds(delay);
    // The widget may have been destroyed during the wait.
    if (Graphic* g = target.get()) Tween::Fade(g, 0.0f, duration, unscaled);
}

}  // namespace brisko
