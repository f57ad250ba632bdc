/*
 * Passes its life-cycle callbacks on as events, and on enabling and on start also begins a routine
 * that raises a second event delaySeconds later. Each enabling begins a routine of its own.
 */
#include "game/ui/CallOnUEvent.h"

namespace brisko::utils {

void CallOnUEvent::Fields(FieldVisitor& v) {
    v("callOnEnable", callOnEnable);
    v("callOnDisable", callOnDisable);
    v("OnStart", OnStart);
    v("OnDelayEnable", OnDelayEnable);
    v("OnDelayStart", OnDelayStart);
    v("OnDestroyObject", OnDestroyObject);
    v("delaySeconds", delaySeconds);
}

void CallOnUEvent::OnEnable() {
    callOnEnable.Invoke();
    StartRoutine(DelayEnable());
}

void CallOnUEvent::Start() {
    // Set before the event, so a listener of OnStart already reads true.
    inited = true;
    OnStart.Invoke();
    StartRoutine(DelayStart());
}

Routine CallOnUEvent::DelayEnable() {
    co_await Wait::Seconds(delaySeconds);
    Log::Info("delay enable event");
    OnDelayEnable.Invoke();
}

Routine CallOnUEvent::DelayStart() {
    co_await Wait::Seconds(delaySeconds);
    Log::Info("delay start event");
    OnDelayStart.Invoke();
}

}  // namespace brisko::utils
