/*
 * MakeActive and MakePassive both go through Show, which sets the flag and the objects before the
 * event is raised, so listeners already see the new state. Repeating a call raises the event
 * again.
 */
#include "game/ui/Stateble.h"

namespace brisko {

void Stateble::Fields(FieldVisitor& v) {
    v("OnStateSwitched", OnStateSwitched);
    v("_active", _active);
    v("_default", _default);
    v("_screen", _screen);
    v("_id", _id);
}

void Stateble::Show(bool active) {
    _selected = active;
    if (GameObject* a = _active.get()) a->SetActive(active);
    if (GameObject* d = _default.get()) d->SetActive(!active);
    if (GameObject* s = _screen.get()) s->SetActive(active);
}

void Stateble::MakeActive() {
    Show(true);
    OnStateSwitched.Invoke(_id, true);
}

void Stateble::MakePassive() {
    Show(false);
    OnStateSwitched.Invoke(_id, false);
}

}  // namespace brisko
