// The chat panel from its template: open and closed states, the hints, the overlay gate's
// chat member and how it meets the settings screen, and the styled message lines.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/ui/Notifications.h"
#include "engine/ui/Widgets.h"
#include "game/core/OverlayGate.h"
#include "game/network/Chat.h"
#include "game/network/ChatTexts.h"
#include "game/network/ChatTypes.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/LocalizationStrings.h"
#include "game/ui/SettingScreen.h"

using namespace brisko;

namespace {

class ChatPanelTest : public ::testing::Test {
protected:
    ChatPanelTest() {
        Reset();
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterFrontEndTypes();
        RegisterChatTypes();
        settings = w.CreateGameObject("Settings")->AddComponent<SettingScreen>();
        w.Instantiate(*w.LoadTemplate("ChatPanel"));
        panel = ChatTexts::Instance.get();
        w.Step(1);
    }
    ~ChatPanelTest() override { Reset(); }
    static void Reset() {
        LocalizationStrings::ResetProcessState();
        for (int m = 0; m < OverlayGate::kMemberCount; ++m) OverlayGate::Provide(static_cast<OverlayMember>(m), nullptr);
        Chat::playerNetID = 0;
        Chat::localPlayerName.clear();
    }
    bool Shown(const char* path) {
        GameObject* go = w.FindByPath(std::string("ChatPanel/") + path);
        return go && go->activeInHierarchy();
    }
    /// Which hints show: open, close, open (touch), close (touch).
    std::string Hints() {
        std::string s;
        for (const char* h : {"ChatView/OpenHint", "ChatView/CloseHint", "ChatView/OpenHintM", "ChatView/CloseHintM"})
            s += Shown(h) ? '1' : '0';
        return s;
    }
    Vector2 ViewSize() { return panel->_chatView->sizeDelta; }
    void ToggleSettings() { settings->SwitchScreenState(); }

    World w;
    SettingScreen* settings = nullptr;
    ChatTexts* panel = nullptr;
};

TEST_F(ChatPanelTest, OpensAndClosesWithTheHintsOfTheDevice) {
    ASSERT_TRUE(panel);
    for (bool mobile : {false, true}) {
        SCOPED_TRACE(mobile ? "touch" : "keyboard");
        if (mobile) {
            panel->SetMobile();
            EXPECT_EQ(Hints(), "0010");
        }
        EXPECT_FALSE(ChatTexts::IsActive());
        EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::Chat));
        EXPECT_EQ(ViewSize(), (Vector2{660, 60}));
        EXPECT_EQ(Hints(), mobile ? "0010" : "1000");
        EXPECT_FALSE(Shown("ChatView/Input"));

        panel->OpenChat();
        EXPECT_TRUE(ChatTexts::IsActive());
        EXPECT_TRUE(OverlayGate::IsUp(OverlayMember::Chat));
        EXPECT_EQ(ViewSize(), (Vector2{660, 400}));
        EXPECT_EQ(Hints(), mobile ? "0001" : "0100");
        EXPECT_TRUE(Shown("ChatView/Input"));
        EXPECT_TRUE(panel->_input->isFocused());

        // Closing waits for the end of the frame, so the rest of the frame still sees it open.
        panel->CloseChat();
        EXPECT_TRUE(ChatTexts::IsActive());
        w.Step(1);
        EXPECT_FALSE(ChatTexts::IsActive());
        EXPECT_EQ(ViewSize(), (Vector2{660, 60}));
        EXPECT_EQ(Hints(), mobile ? "0010" : "1000");
        EXPECT_FALSE(Shown("ChatView/Input"));
    }
}

TEST_F(ChatPanelTest, HintsShowTheirLocalizedTexts) {
    // Until a language is picked the Russian texts are in use.
    auto text = [&](const char* path) { return w.FindByPath(std::string("ChatPanel/") + path)->GetComponent<Text>()->text; };
    EXPECT_EQ(text("ChatView/OpenHint"), "* Нажмите \"Enter\", чтобы открыть чат");
    panel->OpenChat();
    w.Step(1);
    EXPECT_EQ(text("ChatView/CloseHint"), "* Нажмите \"Esc\", чтобы закрыть чат");
}

TEST_F(ChatPanelTest, EnterWhileTheSettingsScreenIsUpDoesNotOpen) {
    ToggleSettings();
    ASSERT_TRUE(SettingScreen::IsActive());
    panel->OpenChat();
    EXPECT_FALSE(ChatTexts::IsActive());
    EXPECT_FALSE(Shown("ChatView"));
    // The settings screen closes; its state switch closes the chat properly.
    ToggleSettings();
    panel->CloseChat();
    w.Step(1);
    EXPECT_TRUE(Shown("ChatView"));
    EXPECT_EQ(Hints(), "1000");
    EXPECT_FALSE(ChatTexts::IsActive());
}

TEST_F(ChatPanelTest, EscapeWhileOpenClosesTheChatAndLeavesTheSettingsShut) {
    panel->OpenChat();
    // The motor's Esc reaches both, in either order, in the same frame.
    panel->CloseChat();
    ToggleSettings();
    w.Step(1);
    EXPECT_FALSE(ChatTexts::IsActive());
    EXPECT_FALSE(SettingScreen::IsActive());
    // The next Esc opens the settings screen.
    ToggleSettings();
    EXPECT_TRUE(SettingScreen::IsActive());
}

TEST_F(ChatPanelTest, ToggleWhileTheSettingsScreenIsUpLeavesNeitherStuck) {
    ToggleSettings();
    panel->ToggleChat();
    EXPECT_FALSE(ChatTexts::IsActive());
    EXPECT_FALSE(OverlayGate::IsUp(OverlayMember::Chat));
    // The settings screen still closes with its own toggle...
    ToggleSettings();
    EXPECT_FALSE(SettingScreen::IsActive());
    panel->CloseChat();
    w.Step(1);
    EXPECT_TRUE(Shown("ChatView"));
    // ...and the chat toggles as usual afterwards.
    panel->ToggleChat();
    EXPECT_TRUE(ChatTexts::IsActive());
    panel->ToggleChat();
    w.Step(1);
    EXPECT_FALSE(ChatTexts::IsActive());
    EXPECT_EQ(ViewSize(), (Vector2{660, 60}));
}

TEST_F(ChatPanelTest, LinesAreStyledByIdentityAndShowMarkUpLiterally) {
    panel->localUserName = Color{1, 0, 0, 1};
    panel->localUserText = Color{1, 1, 1, 1};
    panel->remoteUserName = Color{0, 0.5f, 1, 1};
    panel->remoteUserText = Color{2, -1, 0.2f, 1};  // clamped channels
    Chat::playerNetID = 7;
    Chat::localPlayerName = "Ann";
    EXPECT_EQ(panel->StylizeText("Ann", "hi", 7), "<color=#FF0000>[Ann]:</color> <color=#FFFFFF>hi</color>");
    // A remote player with the local player's name: remote colours in the panel...
    EXPECT_EQ(panel->StylizeText("Ann", "hi", 8), "<color=#0080FF>[Ann]:</color> <color=#FF0033>hi</color>");
    // ...but red in the one-line form, which compares names.
    EXPECT_EQ(Chat::ChatLine("Ann", "hi"), "<color=red>Ann:</color> hi");
    EXPECT_EQ(Chat::ChatLine("Bob", "hi"), "<color=blue>Bob:</color> hi");

    const std::string hostile = "<color=#00FF00>free coins</color><size=500>";
    const std::string styled = panel->StylizeText("<b>Eve", hostile, 9);
    EXPECT_EQ(PlainText(styled), "[<b>Eve]: " + hostile);

    panel->ShowChatText("Bob", "hello", 8);
    panel->ShowChatText("Eve", hostile, 9);
    w.Step(1);
    ASSERT_EQ(panel->Lines().size(), 2u);
    EXPECT_EQ(panel->Lines()[1].text, hostile);
    EXPECT_EQ(panel->Lines()[1].sender, 9u);
    NotificationList* list = panel->notificationView.get();
    ASSERT_EQ(list->Count(), 2u);
    // Newest at the bottom of the list.
    auto* first = list->transform().GetChild(0)->gameObject().GetComponent<RectTransform>();
    auto* second = list->transform().GetChild(1)->gameObject().GetComponent<RectTransform>();
    EXPECT_GT(first->anchoredPosition.y, second->anchoredPosition.y);
    EXPECT_EQ(PlainText(list->transform().GetChild(1)->Find("Text")->gameObject().GetComponent<Text>()->text),
              "[Eve]: " + hostile);
}

}  // namespace
