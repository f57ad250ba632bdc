/*
 * Keeps a capped list of notification lines, each an instance of the slot template that is handed
 * one notification. Adding a line drops dead entries, evicts the oldest, instantiates the
 * template, passes the options to its slot and, when the list fades, schedules the line's
 * destruction. The list holds references to its lines, so entries can outlast their objects and
 * have to be filtered.
 */
#include "engine/ui/Notifications.h"

#include <ctime>

namespace brisko {

void NotificationOptions::Fields(FieldVisitor& v) {
    v("text", text);
    v("color", color);
    v("icon", icon);
    v("delay", delay);
    v("duration", duration);
    v("unscaledTime", unscaledTime);
}

void NotificationSlot::SetNotification(NotificationList* list, NotificationOptions options) {
    _list = Ref<NotificationList>(list);
    _notification = std::move(options);
    Repaint();
}

void NotificationList::Fields(FieldVisitor& v) {
    v("fade", fade);
    v("timeFormat", timeFormat);
    v("slotTemplate", slotTemplate);
    v("content", content);
    v("maxCount", maxCount);
}

std::string NotificationList::TimeStamp() const {
    // A format over 64 characters counts as unusable. A result too long for buf makes strftime
    // return 0, which also gives an empty string.
    if (timeFormat.empty() || timeFormat.size() > 64) return "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return "";
    char buf[256];
    size_t n = std::strftime(buf, sizeof buf, timeFormat.c_str(), &local);
    return std::string(buf, n);
}

size_t NotificationList::Count() const {
    size_t n = 0;
    for (auto& l : _lines)
        if (GameObject* go = l.get(); go && !go->IsDestroying()) ++n;
    return n;
}

NotificationSlot* NotificationList::Add(NotificationOptions options) {
    if (!slotTemplate) {
        Log::Error("NotificationList {0}: no slot template", name());
        return nullptr;
    }
    // Dead lines must go before the cap is applied, or they would count towards maxCount and push
    // out live ones.
    std::erase_if(_lines, [](const Ref<GameObject>& l) { return !l || l->IsDestroying(); });
    // With maxCount 6 and 6 live lines, the oldest goes and the new one makes 6 again; 0 or less
    // means no cap.
    while (maxCount > 0 && static_cast<int>(_lines.size()) >= maxCount) {
        world().Destroy(_lines.front().get());
        _lines.erase(_lines.begin());
    }
    Transform* parent = content ? content.get() : &transform();
    GameObject* line = world().Instantiate(slotTemplate, parent);
    if (!line) return nullptr;
    auto* slot = line->GetComponent<NotificationSlot>();
    if (!slot) {
        Log::Error("NotificationList {0}: the slot template {1} has no NotificationSlot", name(), slotTemplate.name);
        world().Destroy(line);
        return nullptr;
    }
    _lines.emplace_back(line);
    // Read before options is moved from below. The defaults give 3 + 1 = 4 s, so a fading line is
    // destroyed after 4.05 s.
    const float life = options.delay + options.duration;
    slot->SetNotification(this, std::move(options));
    // A faded line is gone from view; it leaves the list once its fade has ended.
    if (fade && life >= 0) world().Destroy(line, life + 0.05f);
    return slot;
}

void NotificationList::Notify(std::string text) {
    NotificationOptions o;
    o.text = std::move(text);
    Add(std::move(o));
}

void RegisterNotificationTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<NotificationList>("NotificationList").Method("Notify", &NotificationList::Notify);
    r.Register<NotificationSlot>("NotificationSlot");
}

}  // namespace brisko
