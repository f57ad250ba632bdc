/*
 * Fills the name label over a player from both Init and Start. Each writes the text from the same
 * stored name and flag, so whichever runs later does not undo the other.
 */
#include "game/network/ChatOnHead.h"

#include "engine/ui/Widgets.h"

namespace brisko {

void ChatOnHead::Fields(FieldVisitor& v) {
    v("nameField", nameField);
    v("_root", _root);
    v("_messageIMG", _messageIMG);
    v("showTime", showTime);
    v("fadeTime", fadeTime);
    v("userName", userName);
    v("showName", showName);
}

void ChatOnHead::Start() {
    if (Text* t = nameField.get()) {
        t->richText = false;
        t->SetText(showName ? userName : "");
    }
    // The message image starts fully transparent; only the name is visible at first.
    if (Image* img = _messageIMG.get()) img->SetAlpha(0.0f);
}

void ChatOnHead::OnDisable() { StopAllRoutines(); }

void ChatOnHead::Init(const std::string& playername, uint32_t pid, bool isLocalPlayer, bool requireRegisterListener) {
    userName = playername;
    playerid = pid;
    // Stored as well as used here, so that a Start running after Init also leaves the local
    // player's label empty.
    showName = !isLocalPlayer;
    if (Text* t = nameField.get()) {
        t->richText = false;
        t->SetText(showName ? playername : "");
    }
    (void)requireRegisterListener;  // the chat's message event: subscribed by the chat panel's bubbles
}

std::string ChatOnHead::LabelText() const {
    Text* t = nameField.get();
    return t ? t->text : "";
}

}  // namespace brisko
