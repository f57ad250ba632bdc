/*
 * Keeps the language code the same in three places: _local, the stored setting and the
 * process-wide table that labels read. Start gathers the scene's labels, then either makes the
 * first pick or, once that is done, only reads the stored code back, because the table in use
 * outlives the scene.
 */
#include "game/ui/LocalizationManager.h"

#include "engine/platform/Platform.h"
#include "game/course/PlayerSave.h"
#include "game/course/PlayerStoreConsts.h"
#include "game/ui/LocalizationStrings.h"
#include "game/ui/TextLocalizer.h"

namespace brisko {

void LocalizationManager::Fields(FieldVisitor& v) {
    v("OnRequestingEnvironmentData", OnRequestingEnvironmentData);
    v("_local", _local);
}

std::string LocalizationManager::CodeFor(const std::string& recordLanguage) {
    for (const char* ru : {"ru", "be", "kk", "uk", "uz"})
        if (recordLanguage == ru) return "ru";
    return "en";
}

void LocalizationManager::Start() {
    _texts.clear();
    for (TextLocalizer* t : world().FindObjectsOfType<TextLocalizer>(true)) _texts.emplace_back(t);
    if (LocalizationStrings::first_start)
        InitLanguage();
    else
        _local = world().prefs().GetString(PlayerStoreConsts::local, PlayerStoreConsts::localDefault);
    // Raised after both branches, so a listener that reads Locale() gets the settled code.
    OnRequestingEnvironmentData.Invoke();
}

void LocalizationManager::RefreshTexts() {
    for (auto& t : _texts)
        if (TextLocalizer* label = t.get()) label->UpdateText();
}

void LocalizationManager::InitLanguage() {
    std::string language = "ru";
    if (PlayerSave* save = PlayerSave::Instance.get()) language = save->Progress().language;
    // A device that says its language (a browser) is asked first; "ru-RU" reads as "ru".
    if (const std::string& device = Application::systemLanguage(); !device.empty())
        language = device.substr(0, device.find_first_of("-_"));
    _local = CodeFor(language);
    LocalizationStrings::SetLanguage(_local);
    RefreshTexts();
    world().prefs().SetString(PlayerStoreConsts::local, _local);
    world().prefs().Save();
    LocalizationStrings::first_start = false;
}

void LocalizationManager::ChangeLanguage() {
    // Any code other than "ru" turns into "ru".
    _local = _local == "ru" ? "en" : "ru";
    world().prefs().SetString(PlayerStoreConsts::local, _local);
    LocalizationStrings::SetLanguage(_local);
    RefreshTexts();
}

}  // namespace brisko
