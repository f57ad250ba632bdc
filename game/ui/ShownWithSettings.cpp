/*
 * Polls the settings screen's state and switches the target's active flag when the two differ.
 */
#include "game/ui/ShownWithSettings.h"

#include "game/ui/SettingScreen.h"

namespace brisko {

void ShownWithSettings::LateUpdate() {
    GameObject* target = _target.get();
    if (!target) return;
    const bool shown = SettingScreen::IsActive();
    if (target->activeSelf() != shown) target->SetActive(shown);
}

}  // namespace brisko
