#include "game/ui/StatusText.h"

namespace brisko {

void StatusText::Fields(FieldVisitor& v) {
    v("_text", _text);
    v("_defaultText", _defaultText);
}

void StatusText::Awake() {
    PublishOrRemoveSelf(Instance, this, false);
}

void StatusText::OnDestroy() {
    ClearIfSelf(Instance, this);
}

void StatusText::Start() {
    if (Text* t = _text.get()) t->SetText(_defaultText);
}

void StatusText::AddText(const std::string& text) {
    if (Text* t = _text.get()) t->SetText(t->text + "\n" + text);
}

void StatusText::RemoveText(const std::string& text) {
    Text* t = _text.get();
    if (!t) return;
    // Whole lines only: removing "Jump" must not cut the start off "Jump higher".
    const std::string needle = "\n" + text;
    std::string s = t->text;
    size_t at = 0;
    while ((at = s.find(needle, at)) != std::string::npos) {
        const size_t end = at + needle.size();
        if (end == s.size() || s[end] == '\n')
            s.erase(at, needle.size());
        else
            at = end;
    }
    t->SetText(std::move(s));
}

}  // namespace brisko
