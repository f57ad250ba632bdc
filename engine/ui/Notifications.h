// A notification list: lines made from a slot template, each showing one notification.
// The list says whether lines fade and how their time stamp is formatted; each
// notification carries its text, colour, icon, fade delay and duration, and its clock.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

struct NotificationOptions {
    std::string text;
    Color color = Color::white();
    std::string icon;          // sprite id; empty: no icon
    float delay = 3.0f;        // seconds before the fade begins
    float duration = 1.0f;     // seconds the fade takes
    bool unscaledTime = false; // fade on the unscaled clock
    void Fields(FieldVisitor& v);
};

class NotificationList;

/// One line of a list. Derived slots draw the notification in Repaint.
class NotificationSlot : public Component {
public:
    /// Takes the notification and repaints.
    void SetNotification(NotificationList* list, NotificationOptions options);
    bool HasNotification() const { return _notification.has_value(); }
    const NotificationOptions& notification() const { return *_notification; }
    NotificationList* list() const { return _list.get(); }
    /// Called whenever the slot's notification changes.
    virtual void Repaint() {}

private:
    std::optional<NotificationOptions> _notification;
    Ref<NotificationList> _list;
};

class NotificationList : public Component {
public:
    /// Lines fade out after their notification's delay.
    bool fade = true;
    /// strftime format of the local-time stamp; empty: no stamp.
    std::string timeFormat = "%H:%M:%S";
    /// Template of one line: its root carries a NotificationSlot.
    TemplateRef slotTemplate;
    /// Where lines go; the list's own object when unset.
    Ref<Transform> content;
    /// Oldest lines go when there are more.
    int maxCount = 6;

    /// Adds a line for the notification; null when the template has no slot.
    NotificationSlot* Add(NotificationOptions options);
    /// A line with the given text and the default options (for scene wiring).
    void Notify(std::string text);
    /// The local time formatted with timeFormat ("" for an empty or unusable format).
    std::string TimeStamp() const;
    size_t Count() const;

    void Fields(FieldVisitor& v) override;

private:
    std::vector<Ref<GameObject>> _lines;
};

/// Registers the notification list and the plain slot.
void RegisterNotificationTypes();

}  // namespace brisko
