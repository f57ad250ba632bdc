#include "game/ui/SettingsHeader.h"

#include "game/ui/Stateble.h"

namespace brisko {

void SettingsHeader::SwitchScreen(int activeid, bool state) {
    if (!state) return;
    // A copy: making a tab passive raises its event, which comes back here with false.
    auto tabs = _statebles;
    for (auto& t : tabs)
        if (Stateble* tab = t.get(); tab && tab->ID() != activeid) tab->MakePassive();
}

}  // namespace brisko
