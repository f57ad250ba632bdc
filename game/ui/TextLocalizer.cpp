/*
 * Looks up the key in the string table and writes the text to the label found in Start, turning
 * emphasis marks into bold tags for rich-text labels.
 */
#include "game/ui/TextLocalizer.h"

#include "game/ui/LocalizationStrings.h"

namespace brisko {

std::string EmphasisAsBold(std::string_view text) {
    // Each pair of "**" marks bold text; one left without a partner stays as written.
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find("**", i);
        // The second search is skipped when the first fails, since npos + 2 would wrap round to 1.
        // In "a **b** c" open is 2 and close is 5, giving "a <b>b</b>" and going on from 7.
        size_t close = open == std::string_view::npos ? open : text.find("**", open + 2);
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, open - i);
        out += "<b>";
        out += text.substr(open + 2, close - open - 2);
        out += "</b>";
        i = close + 2;
    }
    return out;
}

void TextLocalizer::Start() {
    _text = Ref<Text>(GetComponent<Text>());
    UpdateText();
}

void TextLocalizer::UpdateText() {
    Text* label = _text.get();
    if (!label) return;
    if (const std::string* s = LocalizationStrings::Strings().Find(_key))
        label->SetText(label->richText ? EmphasisAsBold(*s) : *s);
    else
        Log::Info("TextLocalizer {0}", _key);
}

}  // namespace brisko
