/*
 * Awake publishes the instance and fills the two hook functions, Start shows the default text, and
 * AddText and RemoveText then edit the label's string in place.
 */
#include "game/ui/StatusText.h"

#include "game/core/StatusTextHook.h"

namespace brisko {

void StatusText::Fields(FieldVisitor& v) {
    v("_text", _text);
    v("_defaultText", _defaultText);
}

void StatusText::Awake() {
    if (!PublishOrRemoveSelf(Instance, this, false)) return;
    // The course's interaction zones reach the published status text through the hook.
    StatusTextHook::addText = [](const std::string& t) {
        if (StatusText* s = StatusText::Instance.get()) s->AddText(t);
    };
    StatusTextHook::removeText = [](const std::string& t) {
        if (StatusText* s = StatusText::Instance.get()) s->RemoveText(t);
    };
}

void StatusText::OnDestroy() {
    // A duplicate turned away in Awake must not clear the hooks that the published instance
    // installed.
    if (Instance.rawUnchecked() == this) {
        StatusTextHook::addText = nullptr;
        StatusTextHook::removeText = nullptr;
    }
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
    // For "\nJump" in "Hi\nJump higher\nJump", the first match is followed by a space and skipped,
    // the second ends the string and is erased. After an erase the search stays put, so adjacent
    // duplicates go too.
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
