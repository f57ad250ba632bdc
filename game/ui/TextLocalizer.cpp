#include "game/ui/TextLocalizer.h"

#include "game/ui/LocalizationStrings.h"

namespace brisko {

void TextLocalizer::Start() {
    _text = Ref<Text>(GetComponent<Text>());
    UpdateText();
}

void TextLocalizer::UpdateText() {
    Text* label = _text.get();
    if (!label) return;
    if (const std::string* s = LocalizationStrings::Strings().Find(_key))
        label->SetText(*s);
    else
        Log::Info("TextLocalizer {0}", _key);
}

}  // namespace brisko
