// The tab bar: selecting one tab makes every other tab passive.
#pragma once

#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class Stateble;

class SettingsHeader : public Component {
public:
    /// Listener of every tab's OnStateSwitched: on a selection (state true), every tab with
    /// another id is made passive; a deselection changes nothing.
    void SwitchScreen(int activeid, bool state);

    std::vector<Ref<Stateble>>& statebles() { return _statebles; }
    void Fields(FieldVisitor& v) override { v("_statebles", _statebles); }

private:
    std::vector<Ref<Stateble>> _statebles;
};

}  // namespace brisko
