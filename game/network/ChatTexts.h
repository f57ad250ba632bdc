// The chat panel on the client: open and closed, the hints for keyboard and touch, the
// message list. While the settings screen or an advertisement is up the panel's objects
// stay hidden and it does not open.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Notifications.h"
#include "engine/ui/Widgets.h"
#include "game/network/Chat.h"

namespace brisko {

class ChatTexts : public Component {
public:
    static inline Ref<ChatTexts> Instance;

    /// One message as the panel shows it (kept for inspection and the state dump).
    struct Line {
        std::string name, text;
        uint32_t sender = 0;
    };
    /// Lines kept for Lines(); the notification list keeps its own, shorter list.
    static constexpr size_t kKeptLines = 100;

    std::vector<Ref<GameObject>> _switchedes;
    Ref<NotificationList> notificationView;
    Color localUserName{0, 0, 0, 1};
    Color localUserText{0, 0, 0, 1};
    Color remoteUserName{0, 0, 0, 1};
    Color remoteUserText{0, 0, 0, 1};
    bool _chatIsOpen = false;
    Ref<RectTransform> _chatView;
    Ref<GameObject> _openNotification;
    Ref<GameObject> _closeNotification;
    Ref<GameObject> _openNotificationM;
    Ref<GameObject> _closeNotificationM;
    Ref<GameObject> _inputField;
    Ref<InputField> _input;
    NotificationOptions defaulOption;
    bool IsMobile = false;
    /// The on-screen chat icon of touch play (toggles the chat); hidden on desktop.
    Ref<GameObject> _chatButton;
    /// Sends the input line (beside it while the chat is open; touch play has no Enter).
    Ref<GameObject> _sendButton;

    /// Instance exists and the chat is open: the chat member of the overlay gate.
    static bool IsActive();

    void OpenChat();
    void CloseChat();
    void ToggleChat();
    void SetMobile();
    /// The desktop layout: IsMobile cleared, the keyboard hints, no chat icon.
    void SetDesktop();
    /// The send button: the input line's text goes to the live chat.
    void SendInput();
    void ShowChatText(std::string user, std::string message, uint32_t sender);
    std::string StylizeText(const std::string& username, const std::string& message, uint32_t sender) const;
    /// After a submit: the input line is emptied and, while the chat is open, keeps the focus.
    void AfterSubmit();
    /// A notice from the chat itself (the server refused a message).
    void ShowNotice(std::string text);

    const std::deque<Line>& Lines() const { return _lines; }
    /// The text of the hint shown now ("" when none is).
    std::string ShownHint() const;

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine CloseRoutine();
    static bool OverlayHoldsChat();
    void SetSwitchedes(bool shown);
    void SubscribeToChat();
    void LayoutLines();

    std::deque<Line> _lines;
    Ref<Chat> _subscribedTo;
};

/// Six upper-case hexadecimal digits RRGGBB, each channel clamped to 0..1 and rounded.
std::string ColorToHex(const Color& c);

}  // namespace brisko
