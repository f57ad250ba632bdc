// A notification line with a text, a time stamp and an icon, each optional.
#pragma once

#include "engine/ui/Notifications.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class NotificationSlotText : public NotificationSlot {
public:
    Ref<Text> m_Text;
    Ref<Text> m_Time;
    Ref<Image> m_Icon;
    bool recolorText = true;

    void Repaint() override;
    void Fields(FieldVisitor& v) override;

private:
    void DelayedFade(Graphic* target);
    Routine FadeAfter(Ref<Graphic> target, float delay, float duration, bool unscaled);
};

}  // namespace brisko
