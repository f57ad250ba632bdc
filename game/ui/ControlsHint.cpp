#include "game/ui/ControlsHint.h"

namespace brisko {

void ControlsHint::Fields(FieldVisitor& v) { v("_seconds", _seconds); }

void ControlsHint::Start() {
    IPrefsStore& prefs = world().prefs();
    if (prefs.GetInt(kSeenKey, 0) != 0) {
        gameObject().SetActive(false);
        return;
    }
    // Stored at once: a run that ends while the hint is up has shown it.
    prefs.SetInt(kSeenKey, 1);
    prefs.Save();
    StartRoutine(HideLater());
}

Routine ControlsHint::HideLater() {
    co_await Wait::RealSeconds(_seconds);
    gameObject().SetActive(false);
}

}  // namespace brisko
