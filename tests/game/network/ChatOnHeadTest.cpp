// The head label: the name, a bubble for the player's own messages for a time set by the
// message's length, then a fade and the name again.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/network/Chat.h"
#include "game/network/ChatOnHead.h"

using namespace brisko;

namespace {

// Hands messages straight to Chat::RpcReceive, with no network, and follows the label and bubble
// of each head frame by frame. A message replaces the name at once, stays for showTime, fades for
// a second and gives the label back. Run turns seconds into exact 1/64 steps, so each check falls
// at a known point of that course. Chat::localPlayerName is shared by the process, so the fixture
// sets and clears it.
constexpr double kDt = 1.0 / 64;  // exact in binary, so the times below are exact too

class ChatOnHeadTest : public ::testing::Test {
protected:
    ChatOnHeadTest() {
        Chat::localPlayerName = "Me";
        chat = w.CreateGameObject("Chat")->AddComponent<Chat>();
    }
    ~ChatOnHeadTest() override { Chat::localPlayerName.clear(); }

    // The label and bubble are attached before Init; tests then run one frame before reading them.
    ChatOnHead* AddHead(const std::string& name, uint32_t id, bool local) {
        auto* go = w.CreateGameObject("Head " + name);
        auto* head = go->AddComponent<ChatOnHead>();
        head->nameField = Ref<Text>(w.CreateGameObject("Label", &go->transform())->AddComponent<Text>());
        head->_messageIMG = Ref<Image>(w.CreateGameObject("Bubble", &go->transform())->AddComponent<Image>());
        head->Init(name, id, local, true);
        return head;
    }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest frame: 0.6 s is 38.4 steps and runs as 38.
        for (int i = 0, n = static_cast<int>(seconds / kDt + 0.5); i < n; ++i) w.Frame(kDt);
    }
    static const std::string& Label(ChatOnHead* h) { return h->nameField->text; }
    static float LabelAlpha(ChatOnHead* h) { return h->nameField->alpha(); }
    static float BubbleAlpha(ChatOnHead* h) { return h->_messageIMG->alpha(); }

    World w;
    Chat* chat = nullptr;
};

TEST_F(ChatOnHeadTest, ABubbleStaysForItsLengthThenFadesBackToTheName) {
    ChatOnHead* bob = AddHead("Bob", 5, false);
    w.Frame(kDt);
    EXPECT_EQ(Label(bob), "Bob");
    EXPECT_EQ(BubbleAlpha(bob), 0.0f);

    const std::string twenty = "twenty characters!!!";
    ASSERT_EQ(twenty.size(), 20u);
    chat->RpcReceive("Bob", twenty, 5);
    // The size tags add 17 characters to the 20, and the time is 0.075 s for each of the 37, so
    // 2.775 s.
    EXPECT_EQ(ChatOnHead::SetFormatting(twenty).size(), 37u);
    EXPECT_FLOAT_EQ(bob->showTime, 2.775f);
    EXPECT_EQ(Label(bob), "<size=150>" + twenty + "</size>");
    EXPECT_EQ(BubbleAlpha(bob), 1.0f);
    EXPECT_EQ(bob->Bubble(), twenty);

    Run(2.75);  // still up, untouched
    EXPECT_EQ(BubbleAlpha(bob), 1.0f);
    EXPECT_EQ(LabelAlpha(bob), 1.0f);
    // Now at 3.25 s, 0.475 s into the fade.
    Run(0.5);   // fading
    EXPECT_LT(BubbleAlpha(bob), 1.0f);
    EXPECT_GT(BubbleAlpha(bob), 0.0f);
    EXPECT_EQ(Label(bob), "<size=150>" + twenty + "</size>");
    Run(0.6);   // past 2.775 + 1 s: the name again
    EXPECT_EQ(Label(bob), "Bob");
    EXPECT_EQ(LabelAlpha(bob), 1.0f);
    EXPECT_EQ(BubbleAlpha(bob), 0.0f);
    EXPECT_FALSE(bob->Bubble().has_value());
}

TEST_F(ChatOnHeadTest, ANewMessageRestartsTheBubble) {
    ChatOnHead* bob = AddHead("Bob", 5, false);
    w.Frame(kDt);
    chat->RpcReceive("Bob", "first message here..", 5);
    // The first message is also 20 characters long, so its fade began at 2.775 s.
    Run(3.0);  // fading now
    ASSERT_LT(LabelAlpha(bob), 1.0f);
    chat->RpcReceive("Bob", "second", 5);
    EXPECT_EQ(LabelAlpha(bob), 1.0f);
    EXPECT_EQ(Label(bob), "<size=150>second</size>");
    EXPECT_FLOAT_EQ(bob->showTime, 23 * 0.075f);
    // The new bubble lasts 1.725 s, so it must still be full here, while the old fade would have
    // ended within this second.
    Run(1.0);  // the old routine's fade must not touch the new bubble
    EXPECT_EQ(LabelAlpha(bob), 1.0f);
    EXPECT_EQ(BubbleAlpha(bob), 1.0f);
}

TEST_F(ChatOnHeadTest, OnlyTheSendersHeadShowsIt) {
    ChatOnHead* me = AddHead("Me", 1, true);
    ChatOnHead* bob = AddHead("Bob", 5, false);
    w.Frame(kDt);
    EXPECT_EQ(Label(me), "") << "the local player's own head shows no name";
    EXPECT_EQ(Label(bob), "Bob");

    chat->RpcReceive("Me", "hello", 1);
    EXPECT_EQ(Label(me), "<size=150>hello</size>") << "but shows its bubbles";
    EXPECT_EQ(Label(bob), "Bob");
    // The ID matches Bob's head, but a message with an empty name shows no bubble.
    chat->RpcReceive("", "nameless", 5);
    EXPECT_EQ(Label(bob), "Bob");
    // "hello" stays 22 * 0.075 = 1.65 s and fades for one more, so 3.1 s is past the end.
    Run(2.0 + 1.1);
    EXPECT_EQ(Label(me), "");

    // Mark-up in a message shows as written.
    chat->RpcReceive("Bob", "<color=red>x</color>", 5);
    EXPECT_EQ(PlainText(Label(bob)), "<color=red>x</color>");

    // A destroyed label hears no more.
    w.Destroy(&bob->gameObject());
    // This frame lets the destruction finish before the next message; with nothing left to
    // compare, the test passes by reaching its end.
    w.Frame(kDt);
    chat->RpcReceive("Bob", "anyone?", 5);
    w.Frame(kDt);
}

}  // namespace
