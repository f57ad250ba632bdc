// The chat over real loopback sockets: a server world and two client worlds in one
// process, stepped with exact times until a condition holds (bounded).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetTestUtil.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"
#include "engine/ui/Utf8.h"
#include "game/network/CensoredList.h"
#include "game/network/Chat.h"

using namespace brisko;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

// One relayed line as OnChatMessageExtend reports it. The defaulted comparison lets a test check
// name, text and sender id in a single expectation.
struct Received {
    std::string name, text;
    uint32_t sender;
    bool operator==(const Received&) const = default;
};

// Stands for one process: a world, its network manager and a record of what its chat reported. The
// server and the clients use the same type. The handlers capture this, so a Peer must stay at its
// address, which is why the fixture keeps the clients behind unique_ptr.
struct Peer {
    Peer() {
        mgr = world.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
        mgr->networkAddress = "127.0.0.1";
        mgr->serverBindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free port for the server; Join overwrites it on a client
        // with the port the server really got.
        mgr->port = 0;
        mgr->playerTemplate.name = "Player";
        mgr->RegisterSpawnHandler("Player", [](World& w) {
            auto* p = w.CreateGameObject("Player");
            p->AddComponent<NetworkIdentity>();
            return p;
        });
        // Sets chat when the object is built in this world, so the pointer is null until then;
        // SetUp waits for it on both clients before a test body runs. The listeners go on in the
        // same step, so no message can come in ahead of them.
        mgr->RegisterSpawnHandler("Chat", [this](World& w) {
            auto* c = w.CreateGameObject("Chat");
            c->AddComponent<NetworkIdentity>();
            chat = c->AddComponent<Chat>();
            chat->OnChatMessageExtend.AddListener([this](std::string n, std::string t, uint32_t s) {
                got.push_back({n, t, s});
            });
            chat->OnChatMessage.AddListener([this](std::string line) { lines.push_back(line); });
            chat->OnChatRefused.AddListener([this](std::string) { ++refused; });
            chat->OnMessageSubmitting.AddListener([this] { ++submits; });
            return c;
        });
        mgr->clientDisconnected.AddListener([this] { ++dropped; });
    }
    // Gives 0 while this world has no local player yet; Join polls for that to change.
    uint32_t PlayerId() const {
        for (auto* id : const_cast<World&>(world).FindObjectsOfType<NetworkIdentity>())
            if (id->isLocalPlayer()) return id->netId();
        return 0;
    }
    World world;
    NetworkManager* mgr = nullptr;
    Chat* chat = nullptr;
    std::vector<Received> got;
    std::vector<std::string> lines;
    int refused = 0, submits = 0, dropped = 0;
};

class ChatNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        logs = std::make_shared<CapturingLogger>();
        previous = TransportLog::SetLogger(logs);
        previousLog = Log::SetLogger(logs);
        // The filter is one static for the whole process. It is cleared here and in TearDown so
        // that a list installed by one test does not reach the next.
        Censored::CensoredList::instance.reset();
        ASSERT_TRUE(server.mgr->StartServer());
        ASSERT_TRUE(server.mgr->Spawn("Chat"));
        a = &Join("Ann");
        b = &Join("Bob");
        ASSERT_TRUE(Until([&] { return a->chat && b->chat; }));
    }
    void TearDown() override {
        // The client worlds go first, while the capturing logger is still set and before the
        // chat's statics are emptied. From here on a and b dangle.
        clients.clear();
        Censored::CensoredList::instance.reset();
        Chat::connNames.clear();
        Chat::playerNetID = 0;
        TransportLog::SetLogger(previous);
        Log::SetLogger(previousLog);
    }
    Peer& Join(const std::string& name) {
        clients.push_back(std::make_unique<Peer>());
        Peer& c = *clients.back();
        c.mgr->port = server.mgr->ServerPort();
        c.mgr->StartClient();
        // An ASSERT cannot be used in a function that returns a value, so a failed join is
        // recorded and the code goes on, registering the name under id 0.
        EXPECT_TRUE(Until([&] { return c.PlayerId() != 0; }));
        // What adding the player does on the server: its name goes into the registry.
        Chat::connNames[c.PlayerId()] = name;
        return c;
    }
    // 1/64 is exact in binary, so 64 frames add up to exactly one second, which the flood test
    // counts on.
    void Frame(double dt = 1.0 / 64) {
        server.world.Frame(dt);
        for (auto& c : clients) c->world.Frame(dt);
    }
    bool Until(const std::function<bool()>& done) {
        return PumpUntil([&] { Frame(); }, done, 2000);
    }
    void InstallFilter(std::vector<std::string> entries) {
        auto* f = server.world.CreateGameObject("Filter")->AddComponent<Censored::CensoredList>();
        f->filterList = std::move(entries);
        server.world.Frame(1.0 / 64);  // the list is built before its first frame
    }
    /// What a modified client can put on the wire: any text, any sender.
    static void RawSend(Peer& p, const std::string& text, uint32_t sender) { p.chat->SendCommand("CmdSend", text, sender); }

    Peer server;
    std::vector<std::unique_ptr<Peer>> clients;
    Peer* a = nullptr;
    Peer* b = nullptr;
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> previous, previousLog;
};

// The text loses its outer spaces, and the entry "darn" matches "DARN" whatever its case, giving
// one asterisk per letter.
TEST_F(ChatNetTest, AMessageReachesEveryClientTrimmedFilteredAndNamed) {
    InstallFilter({"darn"});
    const uint32_t ann = a->PlayerId();
    // One static serves all the worlds of this process, so it has to hold Ann's id before her chat
    // sends.
    Chat::playerNetID = ann;  // what Ann's local player start registers
    a->chat->SendChatMessage("   hello DARN world  ");
    ASSERT_TRUE(Until([&] { return a->got.size() == 1 && b->got.size() == 1; }));
    const Received expected{"Ann", "hello **** world", ann};
    EXPECT_EQ(b->got[0], expected);
    EXPECT_EQ(a->got[0], expected) << "the sender hears its own message too";
    EXPECT_EQ(b->lines.size(), 1u);
    EXPECT_EQ(a->submits, 1);

    // Nothing to send: no message, but the submit is still reported.
    a->chat->SendChatMessage(" \t ");
    a->chat->SendChatMessage("");
    // An absence cannot be waited for, so a fixed run of frames gives a wrongly sent message time
    // to arrive.
    PumpFor([&] { Frame(); }, 20);
    EXPECT_EQ(b->got.size(), 1u);
    // One submit from the real message and one from each of the two blank ones.
    EXPECT_EQ(a->submits, 3);
}

// Tries the id of another player, an id nobody holds and zero. Bob's id is in the registry, so
// looking the id up there is not enough: it must also belong to the connection that sent the line.
TEST_F(ChatNetTest, ALineClaimingAnotherPlayersIdIsRejected) {
    const uint32_t ann = a->PlayerId(), bob = b->PlayerId();
    struct Case {
        uint32_t claimed;
        const char* text;
    };
    for (const Case& c : {Case{bob, "I am Bob"}, Case{999, "I am nobody"}, Case{0, "I am zero"}}) {
        RawSend(*a, c.text, c.claimed);
        EXPECT_TRUE(Until([&] {
            // The warning carries the claimed id, so each case waits for its own line and cannot
            // pass on the one before.
            return logs->Contains(LogLevel::Warning, "ID " + std::to_string(c.claimed) + " not registered. Reject user message");
        })) << c.text;
    }
    // Her own id still goes through, and nothing claimed before was relayed under any id.
    RawSend(*a, "I am Ann", ann);
    ASSERT_TRUE(Until([&] { return b->got.size() == 1; }));
    EXPECT_EQ(b->got[0], (Received{"Ann", "I am Ann", ann}));
    PumpFor([&] { Frame(); }, 10);
    EXPECT_EQ(b->got.size(), 1u);
}

TEST_F(ChatNetTest, AnUnregisteredPlayerIsRejected) {
    const uint32_t ann = a->PlayerId();
    // Ann stays connected and sends her true id; only her registry entry is gone, and that alone
    // is enough for a refusal.
    Chat::connNames.erase(ann);
    RawSend(*a, "hello", ann);
    RawSend(*b, "still here", b->PlayerId());
    // Bob's line works as a marker: once it is the only one to have arrived, the warning below
    // confirms that Ann's was handled and refused.
    ASSERT_TRUE(Until([&] { return b->got.size() == 1; }));
    EXPECT_EQ(b->got[0].text, "still here");
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "ID " + std::to_string(ann) + " not registered. Reject user message"));
}

TEST_F(ChatNetTest, TheServerFiltersAndCapsWhatAModifiedClientSends) {
    InstallFilter({"darn"});
    const uint32_t ann = a->PlayerId();
    std::string cyrillicFlood;
    // Each letter takes two bytes in UTF-8, so this is 300 code points in 600 bytes and a cap
    // counted in bytes would give another length.
    for (int i = 0; i < 300; ++i) cyrillicFlood += "ж";
    RawSend(*a, "darn unfiltered", ann);
    RawSend(*a, cyrillicFlood, ann);
    RawSend(*a, std::string("bad\xC0\x80utf8"), ann);
    RawSend(*a, "   ", ann);  // dropped silently
    // Four lines go out and three come back, the blank one being dropped. Four also stays within
    // the burst of five that the flood test measures.
    ASSERT_TRUE(Until([&] { return b->got.size() == 3; }));
    EXPECT_EQ(b->got[0].text, "**** unfiltered");
    EXPECT_EQ(utf8::CodePointCount(b->got[1].text), Chat::kMaxMessageLength);
    EXPECT_EQ(utf8::Sanitize(b->got[1].text), b->got[1].text) << "cut on a code point";
    EXPECT_EQ(utf8::Sanitize(b->got[2].text), b->got[2].text);
    PumpFor([&] { Frame(); }, 10);
    EXPECT_EQ(b->got.size(), 3u);
}

TEST_F(ChatNetTest, AFloodIsToldThenRefusedThenDropped) {
    const uint32_t ann = a->PlayerId(), bob = b->PlayerId();
    // A burst within the budget passes; the budget refills with time.
    for (int i = 0; i < 5; ++i) RawSend(*a, "burst " + std::to_string(i), ann);
    ASSERT_TRUE(Until([&] { return b->got.size() == 5; }));
    // The sixth line in a row finds the budget spent; the sender is told through OnChatRefused and
    // nobody receives it.
    RawSend(*a, "too soon", ann);
    ASSERT_TRUE(Until([&] { return a->refused == 1; }));
    PumpFor([&] { Frame(); }, 64);  // one second: two more messages
    RawSend(*a, "later 1", ann);
    RawSend(*a, "later 2", ann);
    // Five from the burst plus the two that a second of refill pays for; "too soon" is not
    // delivered late.
    ASSERT_TRUE(Until([&] { return b->got.size() == 7; }));
    EXPECT_EQ(b->got.back().text, "later 2");

    // Going on after being told ends the connection; nobody else notices.
    for (int i = 0; i < 40; ++i) RawSend(*a, "flood", ann);
    ASSERT_TRUE(Until([&] { return a->dropped == 1; }));
    // Seven lines had arrived before the flood. The frames stepped since may have refilled enough
    // for one more, hence at most eight rather than exactly seven.
    EXPECT_LE(b->got.size(), 8u);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "keeps flooding the chat"));
    // Counted only now, since that one extra flood line may or may not have come through.
    const size_t before = b->got.size();
    RawSend(*b, "still fine", bob);
    ASSERT_TRUE(Until([&] { return b->got.size() == before + 1; }));
    EXPECT_EQ(b->got.back(), (Received{"Bob", "still fine", bob}));
}

}  // namespace
