/*
 * Counts time up in Update and keeps the screen active while the count is within _showTime,
 * calling SetActive on a change.
 */
#include "game/ui/ShowScreen.h"

namespace brisko {

void ShowScreen::Fields(FieldVisitor& v) {
    v("_screen", _screen);
    v("_showTime", _showTime);
    v("_showTimeCur", _showTimeCur);
}

void ShowScreen::Update() {
    _showTimeCur += Time::deltaTime();
    if (GameObject* s = _screen.get()) {
        const bool shown = _showTimeCur <= _showTime;
        if (s->activeSelf() != shown) s->SetActive(shown);
    }
}

}  // namespace brisko
