/*
 * Looks up sea prompts by key in a fixed Russian and English table and puts them on text labels.
 * Show asks Find for the current language's text and falls back to its argument, so callers may
 * pass either a key or finished text.
 */
#include "game/sea/SeaText.h"

#include <unordered_map>

#include "engine/ui/Widgets.h"
#include "game/ui/LocalizationStrings.h"

namespace brisko {

namespace {
struct Texts {
    const char* ru;
    const char* en;
};

const std::unordered_map<std::string, Texts>& Table() {
    static const std::unordered_map<std::string, Texts> table = {
        {"sea_helm_take", {"Нажмите <b><color=red>E</color></b>, чтобы встать за штурвал",
                           "Press <b><color=red>E</color></b> for activate ship drive"}},
        {"sea_helm_release", {"Нажмите <b><color=red>Q</color></b>, чтобы отпустить штурвал",
                              "Press<b><color=red>Q</color></b> for release ship drive"}},
        {"sea_cannon_take", {"Нажмите <b><color=red>E</color></b>, чтобы встать к пушке",
                             "Press <b><color=red>E</color></b> to man the cannon"}},
        {"sea_cannon_release",
         {"<b>ЛКМ</b> – выстрел, держите <b>ПКМ</b> 3 с – полёт из пушки, <b><color=red>E</color></b> – отойти",
          "<b>LMB</b> fire, hold <b>RMB</b> 3 s to fly, <b><color=red>E</color></b> to leave the cannon"}},
        {"sea_revolver", {"Нажмите <b><color=red>F</color></b>, чтобы взять револьвер",
                          "Press <b><color=red>F</color></b> to take the revolver"}},
        {"sea_level", {"Море", "Sea"}},
    };
    return table;
}
}  // namespace

const std::string* SeaText::Find(const std::string& key) {
    auto it = Table().find(key);
    if (it == Table().end()) return nullptr;
    // The language is told by which string table is active, compared by address.
    const bool english = &LocalizationStrings::Strings() == &LocalizationStrings::StringsEn();
    static std::unordered_map<std::string, std::string> cache[2];
    // Each language has its own cache, and unordered_map keeps its elements in place when it
    // grows, so a pointer returned earlier stays valid and keeps its text after a language switch.
    auto& slot = cache[english ? 1 : 0][key];
    if (slot.empty()) slot = english ? it->second.en : it->second.ru;
    return &slot;
}

// Six keys give twelve strings, in no fixed key order.
std::vector<std::string> SeaText::AllTexts() {
    std::vector<std::string> out;
    for (const auto& [key, texts] : Table()) {
        out.push_back(texts.ru);
        out.push_back(texts.en);
    }
    return out;
}

void SeaText::Show(std::string keyOrText) {
    const std::string* text = Find(keyOrText);
    // Stores the resolved text, not the key, so a label follows a language change only when Show
    // is called again. shown() is updated even without a Text component.
    _shown = text ? *text : std::move(keyOrText);
    if (auto* label = GetComponent<Text>()) label->SetText(_shown);
}

}  // namespace brisko
