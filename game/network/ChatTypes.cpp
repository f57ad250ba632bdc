/*
 * Makes the chat, its panel, the head label and the word filter known to the component registry by
 * name, along with the methods that can be called by name.
 */
#include "game/network/ChatTypes.h"

#include "engine/core/Registry.h"
#include "game/network/CensoredList.h"
#include "game/network/Chat.h"
#include "game/network/ChatOnHead.h"
#include "game/network/ChatTexts.h"

namespace brisko {

void RegisterChatTypes() {
    auto& r = ComponentRegistry::Get();
    // OnEndEdit is overloaded, so each cast picks one version: the one taking the text keeps its
    // name, and the one reading the input field is registered as OnEndEditButton.
    r.Register<Chat>("Chat")
        .Method("SendChatMessage", &Chat::SendChatMessage)
        .Method("OnEndEdit", static_cast<void (Chat::*)(std::string)>(&Chat::OnEndEdit))
        .Method("OnEndEditButton", static_cast<void (Chat::*)()>(&Chat::OnEndEdit))
        .Method("UpdateUsersCount", &Chat::UpdateUsersCount);
    r.Register<ChatTexts>("ChatTexts")
        .Method("OpenChat", &ChatTexts::OpenChat)
        .Method("CloseChat", &ChatTexts::CloseChat)
        .Method("ToggleChat", &ChatTexts::ToggleChat)
        .Method("SetMobile", &ChatTexts::SetMobile)
        .Method("SendInput", &ChatTexts::SendInput)
        .Method("AfterSubmit", &ChatTexts::AfterSubmit);
    r.Register<ChatOnHead>("ChatOnHead");
    r.Register<Censored::CensoredList>("CensoredList");
}

}  // namespace brisko
