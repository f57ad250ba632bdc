/*
 * Keeps one live word filter for the process and passes text through it. Awake settles which list
 * stays and points TextFilter::replace at it; Start then gathers the entries and compiles them.
 * Until Start has run the matcher holds no patterns, so text passes unchanged.
 */
#include "game/network/CensoredList.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/JsonText.h"
#include "game/core/TextFilter.h"

namespace brisko::Censored {

void CensoredList::Fields(FieldVisitor& v) {
    v("filterList", filterList);
    v("locale", locale);
    v("replace", replace);
    v("listFiles", listFiles);
}

std::string CensoredList::ReplaceText(const std::string& text) {
    CensoredList* live = instance.get();
    return live ? live->censor.CensorText(text) : text;
}

bool CensoredList::LoadListFile(const std::filesystem::path& file, std::vector<std::string>& entries) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("CensoredList: cannot read filter list {0}", file.string());
        return false;
    }
    nlohmann::json doc = brisko::ParseJson(in);
    if (doc.is_discarded() || !doc.is_array()) {
        Log::Error("CensoredList: filter list {0} is not a JSON array of strings", file.string());
        return false;
    }
    for (const auto& e : doc) {
        if (e.is_string())
            entries.push_back(e.get<std::string>());
        else
            Log::Warning("CensoredList: a filter entry in {0} is not a string, skipped", file.string());
    }
    return true;
}

void CensoredList::Awake() {
    if (CensoredList* live = instance.get(); live && live != this) {
        // With equal locales the list already live wins and keeps its compiled matcher; a
        // different locale makes the newcomer replace it.
        if (live->locale == locale) {
            world().Destroy(&gameObject());
            return;
        }
        live->world().Destroy(&live->gameObject());
    }
    instance = Ref<CensoredList>(this);
    TextFilter::replace = [](const std::string& text) { return CensoredList::ReplaceText(text); };
    if (!gameObject().transform().parent()) world().DontDestroyOnLoad(&gameObject());
}

void CensoredList::Start() {
    if (instance.get() != this) return;
    // A copy, so entries read from files never end up in filterList. A file that fails to load
    // adds nothing, and the rest still load.
    std::vector<std::string> entries = filterList;
    for (const std::string& f : listFiles) LoadListFile(world().assetsDir() / f, entries);
    censor = Censor(entries);
}

void CensoredList::OnDestroy() {
    // If instance already names a successor, the hook now serves that list and must stay.
    if (instance.rawUnchecked() == this) TextFilter::replace = nullptr;
    ClearIfSelf(instance, this);
}

}  // namespace brisko::Censored
