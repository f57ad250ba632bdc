/*
 * Shows a player's name over the head and swaps it for that player's chat message for a while.
 * Init sets whose label this is and may subscribe to the chat; OnChatMessage picks out the lines
 * of that player and starts BubbleRoutine, which shows the message, fades it and puts the name
 * back. While _bubble is set the label belongs to the message, and the name must not be written
 * over it.
 */
#include "game/network/ChatOnHead.h"

#include "engine/ui/Tween.h"
#include "engine/ui/Utf8.h"
#include "engine/ui/Widgets.h"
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
    v("showName", showName);
}

void ChatOnHead::ShowName() {
    if (Text* t = nameField.get()) {
        t->richText = false;
        t->SetText(showName ? userName : "");
    }
}

void ChatOnHead::Start() {
    ShowName();
    if (Image* img = _messageIMG.get()) img->SetAlpha(0.0f);
}

void ChatOnHead::OnDisable() {
    // The routine that would clear _bubble is stopped here, so it is cleared by hand; otherwise a
    // later Init would believe a message is still showing and leave the name alone.
    StopAllRoutines();
    _bubble.reset();
}

void ChatOnHead::Init(const std::string& playername, uint32_t pid, bool isLocalPlayer, bool requireRegisterListener) {
    userName = playername;
    playerid = pid;
    showName = !isLocalPlayer;
    // During a bubble the new name waits: BubbleRoutine calls ShowName at its end and picks it up
    // then.
    if (!_bubble) ShowName();
    if (requireRegisterListener)
        if (Chat* chat = Chat::Instance.get())
            chat->OnChatMessageExtend.AddListener(this, [this](std::string n, std::string m, uint32_t s) {
                OnChatMessage(std::move(n), std::move(m), s);
            });
}

std::string ChatOnHead::LabelText() const {
    Text* t = nameField.get();
    return t ? t->text : "";
}

std::string ChatOnHead::SetFormatting(const std::string& message) {
    return kSizeOpen + EscapeRichText(message) + kSizeClose;
}

// Each character adds 60/800 = 0.075 seconds, and the tags count for 10 + 7 = 17 characters. A
// message of 23 characters therefore stays 40 * 0.075 = 3 seconds, and an empty one would still
// get 1.275.
float ChatOnHead::ShowTimeFor(const std::string& message) {
    // Characters of the formatted text, its size tags included; escaping for display
    // does not make a message stay longer.
    const size_t chars = std::char_traits<char>::length(kSizeOpen) + utf8::CodePointCount(utf8::Sanitize(message)) +
                         std::char_traits<char>::length(kSizeClose);
    return static_cast<float>(chars) * 60.0f / 800.0f;
}

void ChatOnHead::OnChatMessage(std::string sendername, std::string message, uint32_t sender) {
    // Peer text is escaped: the log's own tags are mark-up, what players wrote is not.
    Log::Info("{0}", "<color=red>[ChatOnHead]</color> " + EscapeRichText(sendername) + ": " + EscapeRichText(message) +
                         ", username is <b>" + EscapeRichText(userName) + "</b>, local player name is " +
                         EscapeRichText(Chat::localPlayerName));
    // The network id decides whose line it is, so two players with the same name do not share
    // bubbles.
    if (sendername.empty() || sender != playerid) return;
    if (!isActiveAndEnabled()) return;
    Log::Info("{0}", EscapeRichText(sendername) + ": is Local");
    // A new message replaces the one showing. The old routine would otherwise restore the name too
    // early, and a fade still running would keep lowering the alpha of the new text.
    StopAllRoutines();
    if (Text* label = nameField.get()) {
        Tween::Kill(label);
        label->SetAlpha(1);
    }
    if (Image* img = _messageIMG.get()) Tween::Kill(img);
    showTime = ShowTimeFor(message);
    _bubble = message;
    StartRoutine(BubbleRoutine(SetFormatting(message)));
}

// Takes the text by value because the routine outlives its caller's string across the waits. The
// widgets are fetched again after each wait, as they may be gone by then.
Routine ChatOnHead::BubbleRoutine(std::string formatted) {
    if (Image* img = _messageIMG.get()) img->SetAlpha(1);
    if (Text* label = nameField.get()) {
        label->richText = true;  // the size tags; the message inside is escaped
        label->SetText(formatted);
    }
    co_await Wait::Seconds(showTime);
    if (Text* l = nameField.get()) Tween::Fade(l, 0, fadeTime);
    if (Image* img = _messageIMG.get()) Tween::Fade(img, 0, fadeTime);
    co_await Wait::Seconds(fadeTime);
    _bubble.reset();
    // The name is put back while the label is still faded out, and only then is the alpha raised,
    // so the old message does not flash up.
    ShowName();
    if (Text* l = nameField.get()) l->SetAlpha(1);
}

}  // namespace brisko
