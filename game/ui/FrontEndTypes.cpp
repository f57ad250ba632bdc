/*
 * Enters the front end's component types in the shared component registry, each under a string
 * name, together with the methods bound to it by name. A single call to RegisterFrontEndTypes does
 * it all: the notification types go in through their own function first, then each type here is
 * registered and its methods are chained onto what Register returns.
 */
#include "game/ui/FrontEndTypes.h"

#include "engine/ui/Notifications.h"
#include "game/ui/AudioManager.h"
#include "game/ui/CallOnUEvent.h"
#include "game/ui/LocalizationManager.h"
#include "game/ui/NotificationSlotText.h"
#include "game/ui/OurGame.h"
#include "game/ui/SceneLoader.h"
#include "game/ui/SettingScreen.h"
#include "game/ui/ShownWithSettings.h"
#include "game/ui/SettingsHeader.h"
#include "game/ui/ShowScreen.h"
#include "game/ui/Stateble.h"
#include "game/ui/StatusText.h"
#include "game/ui/TextLocalizer.h"
#include "game/ui/ControlsHint.h"

namespace brisko {

void RegisterFrontEndTypes() {
    RegisterNotificationTypes();
    auto& r = ComponentRegistry::Get();
    // The strings are independent of the C++ names: renaming a class or method leaves its string
    // unchanged, and a lookup by name must use the string.
    r.Register<LocalizationManager>("LocalizationManager")
        .Method("InitLanguage", &LocalizationManager::InitLanguage)
        .Method("ChangeLanguage", &LocalizationManager::ChangeLanguage);
    r.Register<TextLocalizer>("TextLocalizer").Method("UpdateText", &TextLocalizer::UpdateText);
    r.Register<SettingScreen>("SettingScreen")
        .Method("SwitchScreenState", &SettingScreen::SwitchScreenState)
        .Method("SetIsMobile", &SettingScreen::SetIsMobile);
    r.Register<ShownWithSettings>("ShownWithSettings");
    r.Register<Stateble>("Stateble").Method("MakeActive", &Stateble::MakeActive).Method("MakePassive", &Stateble::MakePassive);
    r.Register<SettingsHeader>("SettingsHeader").Method("SwitchScreen", &SettingsHeader::SwitchScreen);
    r.Register<StatusText>("StatusText")
        .Method("AddText", &StatusText::AddText)
        .Method("RemoveText", &StatusText::RemoveText);
    // Nothing to bind: it works from Start and its own routine.
    r.Register<ControlsHint>("ControlsHint");
    r.Register<ShowScreen>("ShowScreen").Method("Show", &ShowScreen::Show);
    r.Register<OurGame>("OurGame").Method("OpenOurGames", &OurGame::OpenOurGames);
    r.Register<SceneLoader>("SceneLoader").Method("LoadScene", &SceneLoader::LoadScene);
    // The key leaves out the utils namespace. This type raises events from its life-cycle moments,
    // so it has no methods bound.
    r.Register<utils::CallOnUEvent>("CallOnUEvent");
    r.Register<NotificationSlotText>("NotificationSlotText").Method("Repaint", &NotificationSlotText::Repaint);
    // UpdateVolume and UpdateMusicVolume take the new level as a float; the other two take no
    // argument.
    r.Register<AudioManager>("AudioManager")
        .Method("UpdateVolume", &AudioManager::UpdateVolume)
        .Method("UpdateMusicVolume", &AudioManager::UpdateMusicVolume)
        .Method("SwitchVolume", &AudioManager::SwitchVolume)
        .Method("MuteOnLoad", &AudioManager::MuteOnLoad);
}

}  // namespace brisko
