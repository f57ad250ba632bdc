/*
 * Runs the chat panel: it opens and closes it, picks the hints for keyboard or touch, and turns
 * incoming lines into coloured notifications. Awake installs the hooks through which the rest of
 * the game drives the panel, and Update keeps looking for a live Chat to subscribe to. Messages
 * then arrive through ShowChatText and refusals through ShowNotice. _chatIsOpen is the state
 * shared with the overlay gate, so opening and closing both check for another overlay before they
 * change the layout.
 */
#include "game/network/ChatTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"

namespace brisko {

namespace {
constexpr Vector2 kOpenSize{660, 400};
constexpr Vector2 kClosedSize{660, 60};

void Show(const Ref<GameObject>& go, bool shown) {
    if (GameObject* g = go.get()) g->SetActive(shown);
}
}  // namespace

std::string ColorToHex(const Color& c) {
    auto channel = [](float v) {
        // NaN would pass through clamp and have no meaningful integer value, so anything not
        // finite counts as 0. For a normal value, 0.5 gives 127.5, which rounds to 128 and prints
        // as 80.
        if (!std::isfinite(v)) v = 0;
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    // Six digits and the terminating zero need seven bytes; the clamp keeps each channel at two
    // digits.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", channel(c.r), channel(c.g), channel(c.b));
    return buf;
}

void ChatTexts::Fields(FieldVisitor& v) {
    v("_switchedes", _switchedes);
    v("notificationView", notificationView);
    v("localUserName", localUserName);
    v("localUserText", localUserText);
    v("remoteUserName", remoteUserName);
    v("remoteUserText", remoteUserText);
    v("_chatIsOpen", _chatIsOpen);
    v("_chatView", _chatView);
    v("_openNotification", _openNotification);
    v("_closeNotification", _closeNotification);
    v("_openNotificationM", _openNotificationM);
    v("_closeNotificationM", _closeNotificationM);
    v("_inputField", _inputField);
    v("defaulOption", defaulOption);
    v("IsMobile", IsMobile);
    v("_chatButton", _chatButton);
    v("_sendButton", _sendButton);
}

bool ChatTexts::IsActive() {
    ChatTexts* t = Instance.get();
    return t && t->_chatIsOpen;
}

bool ChatTexts::OverlayHoldsChat() {
    return OverlayGate::IsUp(OverlayMember::SettingScreen) || OverlayGate::IsUp(OverlayMember::AdPlaying);
}

void ChatTexts::Awake() {
    PublishNewest(Instance, this);
    // The callback captures no panel and asks through Instance, so it answers false once the panel
    // is gone and OnDestroy need not withdraw it.
    OverlayGate::Provide(OverlayMember::Chat, [] { return ChatTexts::IsActive(); });
    // The local player's keys reach the panel through these (Enter opens, Esc closes).
    GameHooks::openChat.Install(this, [this] { OpenChat(); });
    GameHooks::closeChat.Install(this, [this] { CloseChat(); });
    // The control scheme switcher picks the chat's layout: touch hints and the chat button.
    GameHooks::setChatMobile.Install(this, [this](bool mobile) {
        if (mobile) SetMobile();
        else SetDesktop();
    });
    if (GameObject* f = _inputField.get()) _input = Ref<InputField>(f->GetComponent<InputField>());
    // The input line's end of editing goes to whichever chat is live then.
    if (InputField* in = _input.get())
        in->onEndEdit.AddListener(this, [](std::string text) {
            if (Chat* chat = Chat::Instance.get()) chat->OnEndEdit(std::move(text));
        });
    // The panel starts out closed, laid out at the end of this frame, unless an overlay is up by
    // then.
    StartRoutine(CloseRoutine());
    SubscribeToChat();
}

void ChatTexts::OnDestroy() {
    GameHooks::openChat.Remove(this);
    GameHooks::closeChat.Remove(this);
    GameHooks::setChatMobile.Remove(this);
    ClearIfSelf(Instance, this);
}

void ChatTexts::Update() {
    // Repeated each frame so that a chat spawned late, or a new one after a scene change, is
    // picked up; once subscribed the call returns at once.
    SubscribeToChat();
    LayoutLines();
}

void ChatTexts::LayoutLines() {
    // Newest line at the bottom, older ones above it.
    NotificationList* list = notificationView.get();
    if (!list) return;
    Transform& content = list->content ? *list->content.get() : list->transform();
    std::vector<RectTransform*> lines;
    for (size_t i = 0; i < content.childCount(); ++i) {
        GameObject& go = content.GetChild(i)->gameObject();
        // A line on its way out no longer takes a row, so the others close up without waiting for
        // its removal.
        if (go.IsDestroying()) continue;
        if (auto* rt = go.GetComponent<RectTransform>()) lines.push_back(rt);
    }
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i]->anchoredPosition = {0, static_cast<float>(lines.size() - 1 - i) * lines[i]->sizeDelta.y};
}

void ChatTexts::SubscribeToChat() {
    // The chat may arrive after the panel (it is spawned with the online scene).
    Chat* chat = Chat::Instance.get();
    // Guards against a second set of listeners on the same chat, which would show each message
    // twice.
    if (!chat || _subscribedTo.get() == chat) return;
    _subscribedTo = Ref<Chat>(chat);
    chat->OnChatMessageExtend.AddListener(this, [this](std::string user, std::string message, uint32_t sender) {
        ShowChatText(std::move(user), std::move(message), sender);
    });
    chat->OnMessageSubmitting.AddListener(this, [this] { AfterSubmit(); });
    // A field already assigned to the chat is kept; the panel's own input line only fills the gap.
    if (!chat->_inputField) chat->_inputField = _input;
    chat->OnChatRefused.AddListener(this, [this](std::string reason) { ShowNotice(std::move(reason)); });
}

void ChatTexts::SetSwitchedes(bool shown) {
    for (auto& go : _switchedes) Show(go, shown);
}

void ChatTexts::OpenChat() {
    // Under an overlay only the panel's objects are hidden; _chatIsOpen is left as it was, which
    // is why ToggleChat has to correct it afterwards.
    if (OverlayHoldsChat()) {
        SetSwitchedes(false);
        return;
    }
    SetSwitchedes(true);
    _chatIsOpen = true;
    if (RectTransform* view = _chatView.get()) view->sizeDelta = kOpenSize;
    Show(_openNotificationM, false);
    Show(_closeNotificationM, IsMobile);
    Show(_openNotification, false);
    Show(_closeNotification, !IsMobile);
    Show(_inputField, true);
    Show(_sendButton, true);
    if (InputField* in = _input.get()) in->ActivateInputField();
}

void ChatTexts::CloseChat() {
    if (isActiveAndEnabled()) StartRoutine(CloseRoutine());
}

// The wait means that after a direct CloseChat the chat still counts as open until the end of the
// frame, so code that asks IsActive in that frame sees it open. If an overlay is up by then, the
// objects are hidden and _chatIsOpen keeps its value.
Routine ChatTexts::CloseRoutine() {
    co_await Wait::EndOfFrame();
    if (OverlayHoldsChat()) {
        SetSwitchedes(false);
        co_return;
    }
    SetSwitchedes(true);
    _chatIsOpen = false;
    if (RectTransform* view = _chatView.get()) view->sizeDelta = kClosedSize;
    Show(_openNotificationM, IsMobile);
    Show(_openNotification, !IsMobile);
    Show(_closeNotification, false);
    Show(_closeNotificationM, false);
    Show(_inputField, false);
    Show(_sendButton, false);
}

void ChatTexts::SendInput() {
    if (Chat* chat = Chat::Instance.get()) {
        // OnEndEdit without arguments reads the chat's own field, so without one nothing would be
        // sent.
        if (!chat->_inputField) chat->_inputField = _input;
        chat->OnEndEdit();
    }
}

void ChatTexts::ToggleChat() {
    const bool wasOpen = _chatIsOpen;
    // Flipped at once, so a second toggle in the same frame sees the new state although
    // CloseRoutine has yet to run.
    _chatIsOpen = !_chatIsOpen;
    if (wasOpen) {
        CloseChat();
        return;
    }
    OpenChat();
    // Refused while an overlay is up: a chat left marked open would hold the settings
    // screen's own toggle, and neither could then be closed.
    if (OverlayHoldsChat()) _chatIsOpen = false;
}

void ChatTexts::SetMobile() {
    IsMobile = true;
    Show(_openNotification, false);
    Show(_closeNotification, false);
    Show(_openNotificationM, true);
    Show(_closeNotificationM, false);
    Show(_chatButton, true);
}

void ChatTexts::SetDesktop() {
    IsMobile = false;
    Show(_chatButton, false);
    // An open chat keeps the hints it shows; the next open or close sets them from IsMobile.
    if (_chatIsOpen) return;
    Show(_openNotification, true);
    Show(_openNotificationM, false);
}

std::string ChatTexts::StylizeText(const std::string& username, const std::string& message, uint32_t sender) const {
    // Compared by network id rather than by name, so a remote player with the same name still gets
    // the remote colours.
    const bool local = sender == Chat::playerNetID;
    const Color& nameColor = local ? localUserName : remoteUserName;
    const Color& textColor = local ? localUserText : remoteUserText;
    // Names and messages come from peers: any mark-up in them shows as written.
    return "<color=#" + ColorToHex(nameColor) + ">[" + EscapeRichText(username) + "]:</color> <color=#" +
           ColorToHex(textColor) + ">" + EscapeRichText(message) + "</color>";
}

void ChatTexts::ShowChatText(std::string user, std::string message, uint32_t sender) {
    NotificationOptions o = defaulOption;
    // The styled text is built before user and message are moved into _lines below; the other way
    // round it would come out empty. _lines keeps both without mark-up, and beyond 100 lines the
    // oldest is dropped.
    o.text = StylizeText(user, message, sender);
    if (NotificationList* list = notificationView.get()) list->Add(std::move(o));
    _lines.push_back({std::move(user), std::move(message), sender});
    while (_lines.size() > kKeptLines) _lines.pop_front();
}

// Goes only to the notification list, not to _lines, as no player wrote it.
void ChatTexts::ShowNotice(std::string text) {
    NotificationOptions o = defaulOption;
    o.text = "<color=#" + ColorToHex(remoteUserText) + ">" + EscapeRichText(text) + "</color>";
    if (NotificationList* list = notificationView.get()) list->Add(std::move(o));
}

std::string ChatTexts::ShownHint() const {
    // The first hint that is active in the hierarchy and has a Text wins, so a hint under a hidden
    // parent does not count.
    for (const auto* hint : {&_openNotification, &_closeNotification, &_openNotificationM, &_closeNotificationM})
        if (GameObject* g = hint->get(); g && g->activeInHierarchy())
            if (auto* text = g->GetComponent<Text>()) return text->text;
    return "";
}

void ChatTexts::AfterSubmit() {
    InputField* in = _input.get();
    if (!in) return;
    // Emptied without raising the field's change event, so listeners do not take the clearing for
    // typing.
    in->SetTextWithoutNotify("");
    if (_chatIsOpen) in->ActivateInputField();
}

}  // namespace brisko
