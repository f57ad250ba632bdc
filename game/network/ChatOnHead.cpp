#include "game/network/ChatOnHead.h"

#include "engine/ui/Tween.h"
#include "engine/ui/Utf8.h"
#include "game/network/Chat.h"

namespace brisko {

namespace {
constexpr const char* kSizeOpen = "<size=150>";
constexpr const char* kSizeClose = "</size>";
}  // namespace

void ChatOnHead::Fields(FieldVisitor& v) {
    v("nameField", nameField);
    v("_root", _root);
    v("_messageIMG", _messageIMG);
    v("showTime", showTime);
    v("fadeTime", fadeTime);
    v("userName", userName);
    v("playerid", playerid);
    v("showName", showName);
}

void ChatOnHead::Start() {
    if (Text* label = nameField.get()) label->SetText(showName ? userName : "");
    if (Image* img = _messageIMG.get()) img->SetAlpha(0);
}

void ChatOnHead::OnDisable() {
    StopAllRoutines();
    _bubble.reset();
}

void ChatOnHead::Init(const std::string& playername, uint32_t _pid, bool isLocalPlayer, bool requireRegisterListener) {
    userName = playername;
    playerid = _pid;
    showName = !isLocalPlayer;
    if (Text* label = nameField.get()) label->SetText(playername);
    if (requireRegisterListener)
        if (Chat* chat = Chat::Instance.get())
            chat->OnChatMessageExtend.AddListener(this, [this](std::string n, std::string m, uint32_t s) {
                OnChatMessage(std::move(n), std::move(m), s);
            });
}

std::string ChatOnHead::SetFormatting(const std::string& message) {
    return kSizeOpen + EscapeRichText(message) + kSizeClose;
}

float ChatOnHead::ShowTimeFor(const std::string& message) {
    // Characters of the formatted text, its size tags included; escaping for display
    // does not make a message stay longer.
    const size_t chars = std::char_traits<char>::length(kSizeOpen) + utf8::CodePointCount(utf8::Sanitize(message)) +
                         std::char_traits<char>::length(kSizeClose);
    return static_cast<float>(chars) * 60.0f / 800.0f;
}

void ChatOnHead::OnChatMessage(std::string sendername, std::string message, uint32_t sender) {
    Log::Info("{0}", "<color=red>[ChatOnHead]</color> " + sendername + ": " + message + ", username is <b>" + userName +
                         "</b>, local player name is " + Chat::localPlayerName);
    if (sendername.empty() || sender != playerid) return;
    if (!isActiveAndEnabled()) return;
    Log::Info("{0}", sendername + ": is Local");
    StopAllRoutines();
    Text* label = nameField.get();
    if (label) {
        Tween::Kill(label);
        label->SetAlpha(1);
    }
    if (Image* img = _messageIMG.get()) Tween::Kill(img);
    showTime = ShowTimeFor(message);
    _bubble = message;
    StartRoutine(BubbleRoutine(SetFormatting(message)));
}

Routine ChatOnHead::BubbleRoutine(std::string formatted) {
    Text* label = nameField.get();
    if (Image* img = _messageIMG.get()) img->SetAlpha(1);
    if (label) label->SetText(formatted);
    co_await Wait::Seconds(showTime);
    if (Text* l = nameField.get()) Tween::Fade(l, 0, fadeTime);
    if (Image* img = _messageIMG.get()) Tween::Fade(img, 0, fadeTime);
    co_await Wait::Seconds(fadeTime);
    _bubble.reset();
    if (Text* l = nameField.get()) {
        l->SetText(showName ? userName : "");
        l->SetAlpha(1);
    }
}

}  // namespace brisko
