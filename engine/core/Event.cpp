#include "engine/core/Event.h"

#include "engine/core/Component.h"

namespace brisko {

void EventBase::InvokePersistent(const void* arg) const {
    if (_persistent.empty()) return;
    auto calls = _persistent;  // a call may rewire the event
    for (auto& pc : calls) {
        Component* c = pc.target.get();
        if (!c || !pc.invoke) continue;
        pc.invoke(*c, arg);
    }
}

}  // namespace brisko
