// The network manager on loopback: a server world and client worlds in one process,
// stepped frame by frame with exact times until a condition holds (bounded).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetTestUtil.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransform.h"

using namespace brisko;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

// A player: state written by its owning client.
class TestPlayer : public NetworkBehaviour {
public:
    TestPlayer() {
        syncDirection = SyncDirection::ClientToServer;
        RegisterCommand("CmdSay", &TestPlayer::CmdSay);
        RegisterCommand("CmdPoke", &TestPlayer::CmdPoke, CommandAuthority::Anyone);
        RegisterCommand("CmdAim", &TestPlayer::CmdAim);
    }
    SyncVar<std::string> username{this, "", &TestPlayer::OnNameChanged};
    SyncVar<Vector3> axis{this, Vector3{}};

    void OnNameChanged(const std::string& o, const std::string& n) { nameChanges.push_back(o + ">" + n); }
    void CmdSay(std::string text, int times) { said.push_back(text + "x" + std::to_string(times)); }
    void CmdPoke() { pokedBy.push_back(commandSender()); }
    void CmdAim(Vector3 at) { aims.push_back(at); }
    void OnStartClient() override { ++startedClient; }
    void OnStartLocalPlayer() override { ++startedLocal; }
    void OnStopServer() override { ++stoppedServer; }

    std::vector<std::string> nameChanges, said;
    std::vector<ConnectionId> pokedBy;
    std::vector<Vector3> aims;
    int startedClient = 0, startedLocal = 0, stoppedServer = 0;
};

// A server-owned object with state and calls for the clients.
class TestCrate : public NetworkBehaviour {
public:
    TestCrate() {
        RegisterRpc("RpcHello", &TestCrate::RpcHello);
        RegisterRpc("TargetSecret", &TestCrate::TargetSecret);
    }
    SyncVar<int> count{this, 0, &TestCrate::OnCountChanged};
    SyncVar<std::string> label{this, "box"};

    void OnCountChanged(const int& o, const int& n) { counts.emplace_back(o, n); }
    void RpcHello(std::string text, uint32_t n) { hellos.push_back(text + std::to_string(n)); }
    void TargetSecret(std::string text) { secrets.push_back(text); }

    std::vector<std::pair<int, int>> counts;
    std::vector<std::string> hellos, secrets;
};

struct Peer {
    Peer() {
        auto* go = world.CreateGameObject("NetworkManager");
        mgr = go->AddComponent<NetworkManager>();
        mgr->networkAddress = "127.0.0.1";
        mgr->serverBindAddress = "127.0.0.1";
        mgr->port = 0;
        mgr->playerTemplate.name = "Player";
        mgr->RegisterSpawnHandler("Player", [](World& w) {
            auto* p = w.CreateGameObject("Player");
            p->AddComponent<NetworkIdentity>();
            p->AddComponent<TestPlayer>();
            return p;
        });
        mgr->RegisterSpawnHandler("Crate", [](World& w) {
            auto* c = w.CreateGameObject("Crate");
            c->AddComponent<NetworkIdentity>();
            c->AddComponent<TestCrate>();
            return c;
        });
        mgr->RegisterSpawnHandler("Mover", [](World& w) {
            auto* m = w.CreateGameObject("Mover");
            m->AddComponent<NetworkIdentity>();
            m->AddComponent<NetworkTransform>();
            return m;
        });
        mgr->RegisterSpawnHandler("OwnedMover", [](World& w) {
            auto* m = w.CreateGameObject("OwnedMover");
            m->AddComponent<NetworkIdentity>();
            m->AddComponent<NetworkTransform>()->syncDirection = SyncDirection::ClientToServer;
            return m;
        });
        mgr->serverConnected.AddListener([this](ConnectionId id) { connected.push_back(id); });
        mgr->serverDisconnected.AddListener([this](ConnectionId id) { disconnected.push_back(id); });
        mgr->clientConnected.AddListener([this] { ++clientConnected; });
        mgr->clientDisconnected.AddListener([this] { ++clientDisconnected; });
        mgr->clientError.AddListener([this](TransportError e, std::string) { clientErrors.push_back(e); });
    }
    template <class T>
    std::vector<T*> All() {
        return world.FindObjectsOfType<T>();
    }
    template <class T>
    T* ByNetId(uint32_t netId) {
        auto* id = mgr->FindIdentity(netId);
        return id ? id->GetComponent<T>() : nullptr;
    }

    World world;
    NetworkManager* mgr = nullptr;
    std::vector<ConnectionId> connected, disconnected;
    int clientConnected = 0, clientDisconnected = 0;
    std::vector<TransportError> clientErrors;
};

struct NetFixture : ::testing::Test {
    void SetUp() override {
        logs = std::make_shared<CapturingLogger>();
        previous = TransportLog::SetLogger(logs);
        previousLog = Log::SetLogger(logs);
        ASSERT_TRUE(server.mgr->StartServer());
        ASSERT_NE(server.mgr->ServerPort(), 0);
    }
    void TearDown() override {
        clients.clear();
        TransportLog::SetClock(nullptr);  // a test that stepped it may have ended early
        TransportLog::SetLogger(previous);
        Log::SetLogger(previousLog);
    }
    Peer& AddClient() {
        clients.push_back(std::make_unique<Peer>());
        clients.back()->mgr->port = server.mgr->ServerPort();
        clients.back()->mgr->StartClient();
        return *clients.back();
    }
    void Frame() {
        server.world.Frame(1.0 / 60.0);
        for (auto& c : clients) c->world.Frame(1.0 / 60.0);
    }
    bool Until(const std::function<bool()>& done) {
        return PumpUntil([&] { Frame(); }, done);
    }
    /// A client that has joined and holds its own player.
    Peer& Join() {
        Peer& c = AddClient();
        EXPECT_TRUE(Until([&] {
            for (auto* p : c.All<TestPlayer>())
                if (p->isLocalPlayer()) return true;
            return false;
        }));
        return c;
    }
    static TestPlayer* LocalPlayerOf(Peer& p) {
        for (auto* t : p.All<TestPlayer>())
            if (t->isLocalPlayer()) return t;
        return nullptr;
    }

    Peer server;
    std::vector<std::unique_ptr<Peer>> clients;
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> previous, previousLog;
};

}  // namespace

TEST_F(NetFixture, JoinAndLeaveRaiseEventsAndManageThePlayer) {
    Peer& a = Join();
    EXPECT_EQ(server.connected, std::vector<ConnectionId>{1});
    EXPECT_EQ(a.clientConnected, 1);
    TestPlayer* mine = LocalPlayerOf(a);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->netId(), 1u);
    EXPECT_TRUE(mine->isOwned());
    EXPECT_FALSE(mine->isServer());
    EXPECT_EQ(mine->startedClient, 1);
    EXPECT_EQ(mine->startedLocal, 1);
    auto* onServer = server.ByNetId<TestPlayer>(1);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->connectionToClient(), 1);
    EXPECT_EQ(server.mgr->PlayerOf(1), &onServer->gameObject());
    EXPECT_EQ(server.mgr->ConnectionAddress(1), "127.0.0.1");

    // A second client sees both players; only its own is local.
    Peer& b = Join();
    ASSERT_TRUE(Until([&] { return b.All<TestPlayer>().size() == 2 && a.All<TestPlayer>().size() == 2; }));
    auto* aOnB = b.ByNetId<TestPlayer>(1);
    ASSERT_TRUE(aOnB);
    EXPECT_FALSE(aOnB->isOwned());
    EXPECT_EQ(aOnB->startedLocal, 0);
    EXPECT_EQ(LocalPlayerOf(b)->netId(), 2u);

    // A leaves: the server drops its player everywhere.
    a.mgr->StopClient();
    EXPECT_TRUE(a.All<TestPlayer>().empty() || Until([&] { return a.All<TestPlayer>().empty(); }));
    ASSERT_TRUE(Until([&] { return server.disconnected.size() == 1 && b.All<TestPlayer>().size() == 1; }));
    EXPECT_EQ(server.disconnected[0], 1);
    EXPECT_EQ(server.mgr->SpawnedCount(), 1u);
    EXPECT_EQ(b.All<TestPlayer>()[0]->netId(), 2u);

    // The server stops: the remaining client hears of it.
    server.mgr->StopServer();
    ASSERT_TRUE(Until([&] { return b.clientDisconnected == 1; }));
    EXPECT_TRUE(b.clientErrors.empty());
    EXPECT_FALSE(b.mgr->isClient());
    ASSERT_TRUE(Until([&] { return b.All<TestPlayer>().empty(); }));
}

TEST_F(NetFixture, IdentitiesCountUpAndAreNeverReused) {
    Peer& a = Join();  // player 1
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(server.mgr->Spawn("Crate")->GetComponent<NetworkIdentity>()->netId());
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 4}));
    server.mgr->Destroy(server.mgr->FindIdentity(4) ? &server.mgr->FindIdentity(4)->gameObject() : nullptr);
    Frame();
    EXPECT_EQ(server.mgr->Spawn("Crate")->GetComponent<NetworkIdentity>()->netId(), 5u);
    // Not across a restart of the server either.
    server.mgr->StopServer();
    ASSERT_TRUE(Until([&] { return a.clientDisconnected == 1; }));
    ASSERT_TRUE(server.mgr->StartServer());
    EXPECT_EQ(server.mgr->Spawn("Crate")->GetComponent<NetworkIdentity>()->netId(), 6u);
    // A template nobody knows spawns nothing.
    EXPECT_EQ(server.mgr->Spawn("NoSuchThing"), nullptr);
    EXPECT_EQ(server.mgr->nextNetId(), 7u);
}

TEST_F(NetFixture, SpawnAndDestroyReachTheClient) {
    Peer& a = Join();
    GameObject* crate = server.mgr->Spawn("Crate", kNoConnection, Vector3{1, 2, 3});
    ASSERT_TRUE(crate);
    const uint32_t id = crate->GetComponent<NetworkIdentity>()->netId();
    ASSERT_TRUE(Until([&] { return a.ByNetId<TestCrate>(id) != nullptr; }));
    auto* copy = a.ByNetId<TestCrate>(id);
    EXPECT_EQ(copy->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_FALSE(copy->isOwned());
    EXPECT_TRUE(copy->isClient());

    server.mgr->Destroy(crate);
    ASSERT_TRUE(Until([&] { return a.All<TestCrate>().empty(); }));
    EXPECT_EQ(a.mgr->FindIdentity(id), nullptr);
    EXPECT_EQ(server.mgr->FindIdentity(id), nullptr);
}

TEST_F(NetFixture, SyncVarsReachEveryCopyAndALateJoinerGetsTheFullState) {
    Peer& a = Join();
    GameObject* crate = server.mgr->Spawn("Crate");
    auto* serverCrate = crate->GetComponent<TestCrate>();
    const uint32_t crateId = serverCrate->netId();
    ASSERT_TRUE(Until([&] { return a.ByNetId<TestCrate>(crateId) != nullptr; }));

    serverCrate->count = 5;
    serverCrate->count = 5;  // equal: no change
    serverCrate->label = "gold";
    EXPECT_TRUE(serverCrate->counts.empty());  // a dedicated server runs no handler for its own write
    auto* aCrate = a.ByNetId<TestCrate>(crateId);
    ASSERT_TRUE(Until([&] { return aCrate->count.get() == 5 && aCrate->label.get() == "gold"; }));
    EXPECT_EQ(aCrate->counts, (std::vector<std::pair<int, int>>{{0, 5}}));

    // The owner writes its player's state; the server and the other clients take it.
    Peer& b = Join();
    TestPlayer* aMine = LocalPlayerOf(a);
    aMine->username = "ann";
    aMine->axis = Vector3{0, 0, 1};
    EXPECT_TRUE(aMine->nameChanges.empty());  // not on the owner that made the change
    auto* aOnServer = server.ByNetId<TestPlayer>(aMine->netId());
    ASSERT_TRUE(Until([&] {
        auto* aOnB = b.ByNetId<TestPlayer>(aMine->netId());
        return aOnB && aOnB->username.get() == "ann" && aOnB->axis.get() == Vector3{0, 0, 1};
    }));
    EXPECT_EQ(aOnServer->nameChanges, std::vector<std::string>{">ann"});
    EXPECT_EQ(b.ByNetId<TestPlayer>(aMine->netId())->nameChanges, std::vector<std::string>{">ann"});
    PumpFor([&] { Frame(); }, 10);
    EXPECT_TRUE(aMine->nameChanges.empty());  // the change is not echoed back to the owner

    // A client joining now gets every value in the spawn, through the handlers.
    Peer& c = Join();
    ASSERT_TRUE(Until([&] { return c.ByNetId<TestCrate>(crateId) && c.ByNetId<TestPlayer>(aMine->netId()); }));
    auto* cCrate = c.ByNetId<TestCrate>(crateId);
    EXPECT_EQ(cCrate->count.get(), 5);
    EXPECT_EQ(cCrate->label.get(), "gold");
    EXPECT_EQ(cCrate->counts, (std::vector<std::pair<int, int>>{{0, 5}}));
    auto* aOnC = c.ByNetId<TestPlayer>(aMine->netId());
    EXPECT_EQ(aOnC->username.get(), "ann");
    EXPECT_EQ(aOnC->nameChanges, std::vector<std::string>{">ann"});
    EXPECT_EQ(aOnC->startedClient, 1);

    // A client's write of server state stays local.
    aCrate->count = 99;
    PumpFor([&] { Frame(); }, 10);
    EXPECT_EQ(serverCrate->count.get(), 5);
}

TEST(NetSyncVar, BadOrNonFiniteValuesApplyNothing) {
    World world;
    auto* p = world.CreateGameObject("P")->AddComponent<TestPlayer>();
    auto encode = [](uint64_t mask, const std::string& name, float y) {
        NetWriter w;
        w.WriteVarUInt(mask);
        if (mask & 1) w.WriteString(name);
        if (mask & 2) w.WriteVector3({0, y, 0});
        return w;
    };
    {
        auto w = encode(3, "bob", std::numeric_limits<float>::quiet_NaN());
        NetReader r(w.data());
        EXPECT_FALSE(p->OnDeserialize(r, false));
        EXPECT_EQ(p->username.get(), "");  // the good first value is not applied either
    }
    {
        auto w = encode(4, "", 0);  // a bit with no variable
        NetReader r(w.data());
        EXPECT_FALSE(p->OnDeserialize(r, false));
    }
    {
        auto w = encode(3, "bob", 2);
        NetReader r(w.data());
        EXPECT_TRUE(p->OnDeserialize(r, false));
        EXPECT_EQ(p->username.get(), "bob");
        EXPECT_EQ(p->axis.get(), (Vector3{0, 2, 0}));
        EXPECT_EQ(p->nameChanges, std::vector<std::string>{">bob"});
    }
    // A caller's own check refuses values in range but unwanted.
    p->axis.SetValidator([](const Vector3& v) { return std::fabs(v.y) < 100; });
    auto w = encode(2, "", 1000);
    NetReader r(w.data());
    EXPECT_FALSE(p->OnDeserialize(r, false));
    EXPECT_EQ(p->axis.get(), (Vector3{0, 2, 0}));
}

TEST_F(NetFixture, CommandsAreOwnerCheckedUnlessDeclaredOtherwise) {
    Peer& a = Join();
    Peer& b = Join();
    TestPlayer* aMine = LocalPlayerOf(a);
    const uint32_t aId = aMine->netId();
    auto* aOnServer = server.ByNetId<TestPlayer>(aId);
    ASSERT_TRUE(Until([&] { return b.ByNetId<TestPlayer>(aId) != nullptr; }));

    aMine->SendCommand("CmdSay", "hi", 3);
    ASSERT_TRUE(Until([&] { return aOnServer->said.size() == 1; }));
    EXPECT_EQ(aOnServer->said[0], "hix3");

    // B's copy of A's player: refused on B before sending...
    auto* aOnB = b.ByNetId<TestPlayer>(aId);
    aOnB->SendCommand("CmdSay", "forged", 1);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "does not own the object"));
    // ...and on the server when B sends it anyway.
    NetWriter args;
    NetWriteAll(args, "forged", 2);
    b.mgr->QueueCommand(*aOnB, "CmdSay", args);
    ASSERT_TRUE(Until([&] { return logs->Contains(LogLevel::Warning, "refused: connection 2 does not own it"); }));
    PumpFor([&] { Frame(); }, 5);
    EXPECT_EQ(aOnServer->said.size(), 1u);
    EXPECT_TRUE(b.mgr->IsClientConnected());  // refused, not malformed

    // A command open to anyone runs, and knows its sender.
    aOnB->SendCommand("CmdPoke");
    aMine->SendCommand("CmdPoke");
    ASSERT_TRUE(Until([&] { return aOnServer->pokedBy.size() == 2; }));
    std::sort(aOnServer->pokedBy.begin(), aOnServer->pokedBy.end());
    EXPECT_EQ(aOnServer->pokedBy, (std::vector<ConnectionId>{1, 2}));

    // Argument types other than the registered ones are caught at the sender.
    aMine->SendCommand("CmdSay", 5, 5);
    EXPECT_TRUE(logs->Contains(LogLevel::Error, "other argument types"));
}

TEST_F(NetFixture, RemoteCallsToAllAndToOne) {
    Peer& a = Join();
    Peer& b = Join();
    GameObject* crate = server.mgr->Spawn("Crate");
    auto* serverCrate = crate->GetComponent<TestCrate>();
    const uint32_t id = serverCrate->netId();
    ASSERT_TRUE(Until([&] { return a.ByNetId<TestCrate>(id) && b.ByNetId<TestCrate>(id); }));

    serverCrate->SendRpc("RpcHello", "hello", 7u);
    serverCrate->SendTargetRpc(2, "TargetSecret", "for b");
    ASSERT_TRUE(Until([&] { return a.ByNetId<TestCrate>(id)->hellos.size() == 1 && b.ByNetId<TestCrate>(id)->secrets.size() == 1; }));
    EXPECT_EQ(b.ByNetId<TestCrate>(id)->hellos, std::vector<std::string>{"hello7"});
    EXPECT_EQ(b.ByNetId<TestCrate>(id)->secrets, std::vector<std::string>{"for b"});
    PumpFor([&] { Frame(); }, 10);
    EXPECT_TRUE(a.ByNetId<TestCrate>(id)->secrets.empty());
    EXPECT_TRUE(serverCrate->hellos.empty());  // a dedicated server is no client

    // A client cannot make remote calls.
    a.ByNetId<TestCrate>(id)->SendRpc("RpcHello", "nope", 1u);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "not spawned on a server"));
}

TEST_F(NetFixture, MessagesRoundTripWithTimestampsAndPing) {
    server.mgr->RegisterServerHandler("echo", [&](ConnectionId from, NetReader& r) {
        std::string text;
        if (!r.ReadString(text)) return;
        NetWriter w;
        w.WriteString(text + " back");
        server.mgr->SendToClient(from, "echoed", w);
    });
    Peer& a = Join();
    std::vector<std::string> got;
    a.mgr->RegisterClientHandler("echoed", [&](NetReader& r) {
        std::string text;
        if (r.ReadString(text)) got.push_back(text);
    });
    NetWriter w;
    w.WriteString("ping");
    a.mgr->SendToServer("echo", w);
    ASSERT_TRUE(Until([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], "ping back");
    EXPECT_GT(server.mgr->RemoteTimestamp(1), 0.0);
    EXPECT_LE(server.mgr->RemoteTimestamp(1), a.mgr->LocalTime());
    EXPECT_GT(a.mgr->ClientRemoteTimestamp(), 0.0);
    ASSERT_TRUE(Until([&] { return a.mgr->Rtt() > 0; }));
    EXPECT_LT(a.mgr->Rtt(), 1.0);
}

// Raw peers that send bytes the manager must not trust.
TEST_F(NetFixture, MalformedMessagesDisconnectOnlyThatPeer) {
    Peer& good = Join();
    auto batch = [](std::initializer_list<std::vector<uint8_t>> messages, bool stamp = true) {
        NetWriter w;
        if (stamp) w.WriteDouble(1.0);
        for (auto& m : messages) {
            w.WriteVarUInt(m.size());
            w.WriteBytes(m);
        }
        return w.data();
    };
    auto command = [](uint32_t netId, uint8_t index, const std::string& name, std::vector<uint8_t> args) {
        NetWriter w;
        w.WriteU8(static_cast<uint8_t>(NetMessage::Command));
        w.WriteU32(netId);
        w.WriteU8(index);
        w.WriteString(name);
        w.WriteBytes(args);
        return w.data();
    };
    const uint32_t goodId = LocalPlayerOf(good)->netId();
    // Each case gets the raw peer's own player, so owner checks pass and only the bytes are wrong.
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::function<Bytes(uint32_t own)> bytes;
    };
    std::vector<Case> cases = {
        {"no timestamp", [](uint32_t) { return Bytes{1, 2, 3}; }},
        {"length past the end", [&](uint32_t) { auto b = batch({}); b.push_back(50); b.push_back(4); return b; }},
        {"empty message", [&](uint32_t) { return batch({{}}); }},
        {"unknown type", [&](uint32_t) { return batch({{99, 1, 2}}); }},
        {"a client sending a spawn", [&](uint32_t) { return batch({{static_cast<uint8_t>(NetMessage::Spawn), 0, 0}}); }},
        {"command with missing arguments", [&](uint32_t own) { return batch({command(own, 0, "CmdSay", {2, 'h'})}); }},
        {"command with extra bytes", [&](uint32_t own) { return batch({command(own, 0, "CmdPoke", {1})}); }},
        {"command of no such name", [&](uint32_t own) { return batch({command(own, 0, "CmdNothing", {})}); }},
        {"command to no such component", [&](uint32_t own) { return batch({command(own, 9, "CmdPoke", {})}); }},
        {"a good message, then a bad one", [&](uint32_t own) {
             return batch({command(own, 0, "CmdSay", {2, 'o', 'k', 2}), {99}});
         }},
        {"oversized frame", [](uint32_t) { return Bytes(300 * 1024, 0); }},
        {"command with a non-finite argument", [&](uint32_t own) {
             NetWriter args;
             args.WriteVector3({0, std::numeric_limits<float>::infinity(), 0});
             return batch({command(own, 0, "CmdAim", args.data())});
         }},
        {"command with a string over its limit", [&](uint32_t own) {
             NetWriter args;
             args.WriteString(std::string(kNetMaxString + 1, 'a'));
             args.WriteVarInt(1);
             return batch({command(own, 0, "CmdSay", args.data())});
         }},
    };
    // A second of the log's clock per case: the drop lines stay under their rate limit.
    double clock = 0;
    TransportLog::SetClock([&] { return clock; });
    for (auto& c : cases) {
        clock += 1;
        WebSocketClient raw;
        bool connected = false, closed = false;
        raw.onConnected = [&] { connected = true; };
        raw.onDisconnected = [&] { closed = true; };
        raw.Connect("127.0.0.1", server.mgr->ServerPort());
        ASSERT_TRUE(Until([&] { raw.Poll(); return connected && server.mgr->Connections().size() == 2; })) << c.name;
        const ConnectionId rawConn = server.mgr->Connections().back();
        auto* own = server.mgr->PlayerOf(rawConn);
        ASSERT_TRUE(own) << c.name;
        raw.Send(c.bytes(own->GetComponent<NetworkIdentity>()->netId()));
        ASSERT_TRUE(Until([&] { raw.Poll(); return closed; })) << c.name;
        ASSERT_TRUE(Until([&] { return server.mgr->Connections().size() == 1; })) << c.name;
        EXPECT_TRUE(good.mgr->IsClientConnected()) << c.name;
        EXPECT_TRUE(server.mgr->isServer()) << c.name;
    }
    TransportLog::SetClock(nullptr);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "a malformed message of type 4"));
    // The honest client still works: its command still arrives.
    auto* onServer = server.ByNetId<TestPlayer>(goodId);
    LocalPlayerOf(good)->SendCommand("CmdSay", "ok", 1);
    ASSERT_TRUE(Until([&] { return onServer->said.size() == 1; }));
    // Every raw peer got a player that left again.
    EXPECT_EQ(server.mgr->SpawnedCount(), 1u);
}

TEST_F(NetFixture, AClientDropsAServerThatSendsGarbage) {
    WebSocketServer raw;
    ASSERT_TRUE(raw.Start(0));
    ConnectionId peer = 0;
    raw.onConnected = [&](ConnectionId id) { peer = id; };
    Peer& c = *clients.emplace_back(std::make_unique<Peer>());
    c.mgr->port = raw.Port();
    c.mgr->StartClient();
    ASSERT_TRUE(Until([&] { raw.Poll(); return peer != 0 && c.clientConnected == 1; }));
    NetWriter w;
    w.WriteDouble(0.5);
    w.WriteVarUInt(3);
    w.WriteU8(static_cast<uint8_t>(NetMessage::Destroy));  // a destroy two bytes short
    w.WriteU16(1);
    raw.Send(peer, w.data());
    ASSERT_TRUE(Until([&] { raw.Poll(); return c.clientDisconnected == 1; }));
    EXPECT_EQ(c.clientErrors, std::vector<TransportError>{TransportError::InvalidData});
    EXPECT_FALSE(c.mgr->isClient());
}

TEST_F(NetFixture, ConnectingToNoServerRaisesTheClientError) {
    Peer& c = *clients.emplace_back(std::make_unique<Peer>());
    const uint16_t port = server.mgr->ServerPort();
    server.mgr->StopServer();
    c.mgr->port = port;
    c.mgr->StartClient();
    EXPECT_TRUE(c.mgr->IsClientConnecting());
    ASSERT_TRUE(Until([&] { return c.clientDisconnected == 1; }));
    EXPECT_EQ(c.clientErrors, std::vector<TransportError>{TransportError::ConnectFailed});
    EXPECT_EQ(c.clientConnected, 0);
    EXPECT_FALSE(c.mgr->IsClientConnecting());
}

TEST_F(NetFixture, HostIsServerAndClientInOneProcess) {
    server.mgr->StopServer();
    ASSERT_TRUE(server.mgr->StartHost());
    EXPECT_TRUE(server.mgr->isHost());
    TestPlayer* host = LocalPlayerOf(server);
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->isServer());
    EXPECT_EQ(host->connectionToClient(), kLocalConnection);
    EXPECT_EQ(host->startedLocal, 1);
    EXPECT_EQ(server.clientConnected, 1);

    // The host's own write runs its handler (it is the server too) and reaches the clients.
    Peer& a = Join();
    host->username = "host";
    EXPECT_EQ(host->nameChanges, std::vector<std::string>{">host"});
    ASSERT_TRUE(Until([&] {
        auto* h = a.ByNetId<TestPlayer>(host->netId());
        return h && h->username.get() == "host";
    }));

    // Its commands and calls run at once, for itself too.
    host->SendCommand("CmdSay", "local", 1);
    EXPECT_EQ(host->said, std::vector<std::string>{"localx1"});
    GameObject* crate = server.mgr->Spawn("Crate");
    auto* hostCrate = crate->GetComponent<TestCrate>();
    hostCrate->SendRpc("RpcHello", "all", 1u);
    EXPECT_EQ(hostCrate->hellos, std::vector<std::string>{"all1"});
    ASSERT_TRUE(Until([&] {
        auto* ac = a.ByNetId<TestCrate>(hostCrate->netId());
        return ac && ac->hellos.size() == 1;
    }));

    server.mgr->StopHost();
    EXPECT_EQ(host->stoppedServer, 1);
    EXPECT_FALSE(server.mgr->isServer());
    ASSERT_TRUE(Until([&] { return a.clientDisconnected == 1; }));
}

TEST_F(NetFixture, AClientErrorListenerMayTryTheNextServer) {
    uint16_t deadPort;
    {
        WebSocketServer probe;  // a port that was free a moment ago
        ASSERT_TRUE(probe.Start(0));
        deadPort = probe.Port();
    }
    Peer& c = *clients.emplace_back(std::make_unique<Peer>());
    c.mgr->port = deadPort;
    c.mgr->clientError.AddListener([&](TransportError, std::string) {
        EXPECT_FALSE(c.mgr->isClient());
        c.mgr->port = server.mgr->ServerPort();
        c.mgr->StartClient();  // inside the failed client's own poll
    });
    c.mgr->StartClient();
    ASSERT_TRUE(Until([&] { return LocalPlayerOf(c) != nullptr; }));
    EXPECT_EQ(c.clientErrors.size(), 1u);
    EXPECT_EQ(c.clientConnected, 1);
}

TEST_F(NetFixture, SceneObjectsAreMatchedBySceneIdNotCreated) {
    auto place = [](Peer& p) {
        auto* go = p.world.CreateGameObject("Chat");
        go->AddComponent<NetworkIdentity>()->sceneId = 7;
        return go->AddComponent<TestCrate>();
    };
    server.mgr->StopServer();
    TestCrate* onServer = place(server);
    onServer->count = 3;
    ASSERT_TRUE(server.mgr->StartServer());
    EXPECT_NE(onServer->netId(), 0u);
    Peer& c = *clients.emplace_back(std::make_unique<Peer>());
    TestCrate* onClient = place(c);
    c.mgr->port = server.mgr->ServerPort();
    c.mgr->StartClient();
    ASSERT_TRUE(Until([&] { return onClient->netId() == onServer->netId(); }));
    EXPECT_EQ(onClient->count.get(), 3);
    EXPECT_EQ(c.All<TestCrate>().size(), 1u);  // no second copy
    onServer->SendRpc("RpcHello", "scene", 7u);
    ASSERT_TRUE(Until([&] { return onClient->hellos.size() == 1; }));
}

// A server-moved object plays back on the client smoothly, a little behind.
TEST_F(NetFixture, TransformPlaysBackInterpolatedOnTheClient) {
    server.mgr->sendInterval = 0.05f;  // 20 state sends a second, frames at 60
    Peer& a = Join();
    GameObject* mover = server.mgr->Spawn("Mover", kNoConnection, Vector3{0, 0, 0});
    const uint32_t id = mover->GetComponent<NetworkIdentity>()->netId();
    ASSERT_TRUE(Until([&] { return a.mgr->FindIdentity(id) != nullptr; }));
    Transform& copy = a.mgr->FindIdentity(id)->transform();
    float last = -1;
    int moves = 0;
    for (int frame = 0; frame < 240; ++frame) {
        const float x = static_cast<float>(server.world.time().unscaledTime);
        mover->transform().SetPosition({x, 0, 0});
        Frame();
        const float shown = copy.position().x;
        EXPECT_GE(shown, last - 1e-4f) << frame;  // never backwards
        if (shown > last + 1e-5f) ++moves;
        last = shown;
        if (frame > 60) {
            EXPECT_LT(shown, x) << frame;          // behind the server...
            EXPECT_GT(shown, x - 0.35f) << frame;  // ...by about the buffer time
        }
    }
    EXPECT_GT(moves, 180);  // moving on nearly every frame, not at the 20 Hz of the sends
    EXPECT_LT(a.mgr->FindIdentity(id)->GetComponent<NetworkTransform>()->clientSnapshots.size(), 8u);
}

// The owner moves its object: the server replays it on the owner's timeline and passes it
// on; the owner's own copy is never pulled back.
TEST_F(NetFixture, OwnerMovedTransformReachesServerAndOthers) {
    server.mgr->sendInterval = 0.05f;
    Peer& a = Join();
    Peer& b = Join();
    for (auto& c : clients) c->mgr->sendInterval = 0.05f;
    GameObject* onServer = server.mgr->Spawn("OwnedMover", 1);
    const uint32_t id = onServer->GetComponent<NetworkIdentity>()->netId();
    ASSERT_TRUE(Until([&] { return a.mgr->FindIdentity(id) && b.mgr->FindIdentity(id); }));
    Transform& mine = a.mgr->FindIdentity(id)->transform();
    Transform& seen = b.mgr->FindIdentity(id)->transform();
    ASSERT_TRUE(a.mgr->FindIdentity(id)->isOwned());
    for (int frame = 0; frame < 180; ++frame) {
        const float z = static_cast<float>(frame) / 60.0f;
        mine.SetPosition({0, 0, z});
        Frame();
        EXPECT_EQ(mine.position().z, z) << frame;  // the owner keeps its own pose
    }
    const float last = 179.0f / 60.0f;
    EXPECT_LT(onServer->transform().position().z, last);
    EXPECT_GT(onServer->transform().position().z, last - 0.4f);
    EXPECT_LT(seen.position().z, last + 1e-4f) << "the others never run ahead of the owner";
    EXPECT_GT(seen.position().z, last - 0.7f);
    // Once the owner stands still, everyone shows it exactly where it stopped.
    for (int frame = 0; frame < 60; ++frame) Frame();
    EXPECT_NEAR(onServer->transform().position().z, last, 1e-4f);
    EXPECT_NEAR(seen.position().z, last, 1e-4f);
}

// On a send beat the server writes once to each client, whatever was queued for it in
// between, and spreads those writes over the beat's first three frames: one client in
// five in the beat's own frame, two in each of the next. A pong is not held.
TEST_F(NetFixture, TheServerWritesEachClientOnceABeatSpreadOverItsFrames) {
    server.mgr->sendInterval = 0.05f;  // a beat every third frame
    std::vector<Peer*> peers;
    for (int i = 0; i < 10; ++i) peers.push_back(&Join());
    std::vector<std::vector<int>> ticks(peers.size());
    std::vector<std::set<double>> stamps(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) {
        peers[i]->mgr->pingInterval = 0.5f;
        peers[i]->mgr->RegisterClientHandler("tick", [&ticks, i](NetReader& r) {
            int32_t n;
            if (r.ReadI32(n)) ticks[i].push_back(n);
        });
    }
    for (int frame = 0; frame < 60; ++frame) {
        NetWriter w;
        w.WriteI32(frame);
        server.mgr->SendToAll("tick", w);
        Frame();
        for (size_t i = 0; i < peers.size(); ++i) stamps[i].insert(peers[i]->mgr->ClientRemoteTimestamp());
    }
    PumpFor([&] { Frame(); }, 6);
    for (size_t i = 0; i < peers.size(); ++i) {
        std::vector<int> all(60);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(ticks[i], all) << "client " << i << ": every message, in order";
        // Twenty beats in the second, give or take the one at either end.
        EXPECT_GE(stamps[i].size(), 19u) << i;
        EXPECT_LE(stamps[i].size(), 22u) << i;
        // A ping is answered in the frame it arrives, not on the next beat.
        EXPECT_GT(peers[i]->mgr->Rtt(), 0.0) << i;
        EXPECT_LT(peers[i]->mgr->Rtt(), 1.5 / 60.0) << i;
    }
    // Which of the beat's three frames each client's batches leave in (a pong's batch aside).
    std::vector<int> perFrame(3);
    for (size_t i = 0; i < peers.size(); ++i) {
        std::vector<int> count(3);
        for (double t : stamps[i]) ++count[static_cast<long>(std::lround(t * 60)) % 3];
        const auto most = std::max_element(count.begin(), count.end());
        EXPECT_GE(*most, 17) << "client " << i << " keeps to one frame of the beat";
        ++perFrame[static_cast<size_t>(most - count.begin())];
    }
    // No frame of the beat takes more than its share: six, seven and seven in twenty, rounded up.
    std::sort(perFrame.begin(), perFrame.end());
    EXPECT_LE(perFrame[2], 4) << perFrame[0] << " " << perFrame[1] << " " << perFrame[2];
}

// A client is written in the frame of the beat its own batches are read in, so the write
// follows the read and carries its acknowledgement.
TEST_F(NetFixture, EachClientIsWrittenInTheFrameItsBatchesAreReadIn) {
    server.mgr->sendInterval = 0.05f;  // a beat every third frame
    std::vector<Peer*> peers;
    for (int i = 0; i < 3; ++i) peers.push_back(&Join());
    std::map<ConnectionId, std::set<long>> readFrames;  // of each connection's batches, mod 3
    server.mgr->RegisterServerHandler("beat", [&](ConnectionId from, NetReader&) {
        readFrames[from].insert(std::lround(server.mgr->LocalTime() * 60) % 3);
    });
    std::vector<std::vector<double>> stamps(peers.size());
    for (auto* p : peers) {
        p->mgr->pingInterval = 10;  // no pong in the way
        p->mgr->RegisterClientHandler("tick", [](NetReader&) {});
    }
    for (int frame = 0; frame < 90; ++frame) {
        server.mgr->SendToAll("tick", NetWriter{});  // something for every beat's write
        // Client i sends on every third frame, each on a frame of its own.
        for (size_t i = 0; i < peers.size(); ++i)
            if (frame % 3 == static_cast<int>(i)) peers[i]->mgr->SendToServer("beat", NetWriter{});
        Frame();
        for (size_t i = 0; i < peers.size(); ++i) {
            const double t = peers[i]->mgr->ClientRemoteTimestamp();
            if (stamps[i].empty() || stamps[i].back() != t) stamps[i].push_back(t);
        }
    }
    ASSERT_EQ(readFrames.size(), 3u);
    std::set<long> frames;
    for (size_t i = 0; i < peers.size(); ++i) {
        const ConnectionId conn = server.connected.at(i);
        ASSERT_EQ(readFrames[conn].size(), 1u) << "client " << i << " is read in one frame of the beat";
        const long readFrame = *readFrames[conn].begin();
        frames.insert(readFrame);
        // The first beats go before its first batch is read.
        int matching = 0, all = 0;
        for (size_t k = stamps[i].size() / 3; k < stamps[i].size(); ++k, ++all)
            matching += std::lround(stamps[i][k] * 60) % 3 == readFrame;
        EXPECT_GE(all, 15) << i;
        EXPECT_EQ(matching, all) << "client " << i;
    }
    EXPECT_EQ(frames.size(), 3u) << "the clients' batches are read in three different frames";
}

// A beat's states over the frame limit go in several frames, each state whole.
TEST_F(NetFixture, ABeatOfStatesOverTheFrameLimitArrivesWhole) {
    server.mgr->maxMessageSize = 1024;
    clients.push_back(std::make_unique<Peer>());
    Peer& a = *clients.back();
    a.mgr->maxMessageSize = 1024;  // a larger frame would drop the server
    a.mgr->port = server.mgr->ServerPort();
    a.mgr->StartClient();
    std::vector<TestCrate*> crates;
    for (int i = 0; i < 30; ++i) crates.push_back(server.mgr->Spawn("Crate")->GetComponent<TestCrate>());
    ASSERT_TRUE(Until([&] { return a.ByNetId<TestCrate>(crates.back()->netId()) != nullptr; }));
    for (size_t i = 0; i < crates.size(); ++i) {
        crates[i]->label = std::string(100, static_cast<char>('a' + i % 26));  // 30 of these: three frames' worth
        crates[i]->count = static_cast<int>(i);
    }
    ASSERT_TRUE(Until([&] {
        for (size_t i = 0; i < crates.size(); ++i) {
            auto* seen = a.ByNetId<TestCrate>(crates[i]->netId());
            if (!seen || seen->count.get() != static_cast<int>(i) || seen->label.get() != crates[i]->label.get()) return false;
        }
        return true;
    }));
    EXPECT_EQ(a.clientDisconnected, 0);
    EXPECT_FALSE(logs->Contains(LogLevel::Error, "over the limit"));
}

// The player from a template document, as the game's assets give it: components by their
// registered names, scene fields included.
TEST_F(NetFixture, PlayerFromATemplateDocument) {
    RegisterCoreTypes();
    RegisterNetTypes();
    ComponentRegistry::Get().Register<TestPlayer>("TestPlayer");
    auto tpl = std::make_shared<Template>(Template{"NetPlayer", nlohmann::json::parse(R"({
        "name": "NetPlayer",
        "components": [
            {"type": "NetworkIdentity"},
            {"type": "TestPlayer", "syncInterval": 0.1}
        ]
    })")});
    server.mgr->RegisterTemplate(tpl);
    server.mgr->playerTemplate.name = "NetPlayer";
    Peer& c = *clients.emplace_back(std::make_unique<Peer>());
    c.mgr->RegisterTemplate(tpl);
    c.mgr->port = server.mgr->ServerPort();
    c.mgr->StartClient();
    ASSERT_TRUE(Until([&] { return LocalPlayerOf(c) != nullptr; }));
    TestPlayer* mine = LocalPlayerOf(c);
    EXPECT_FLOAT_EQ(mine->syncInterval, 0.1f);
    EXPECT_EQ(mine->gameObject().name, "NetPlayer");
    mine->username = "from template";
    auto* onServer = server.ByNetId<TestPlayer>(mine->netId());
    ASSERT_TRUE(Until([&] { return onServer->username.get() == "from template"; }));
}

// --- limits ------------------------------------------------------------------------------

TEST_F(NetFixture, AClientOverThePlayerCapIsRefusedWithAReason) {
    server.mgr->maxConnections = 1;
    Peer& first = Join();
    Peer& extra = AddClient();
    std::vector<std::string> texts;
    extra.mgr->clientError.AddListener([&](TransportError, std::string text) { texts.push_back(text); });
    ASSERT_TRUE(Until([&] { return extra.clientDisconnected == 1; }));
    EXPECT_EQ(extra.clientErrors, std::vector<TransportError>{TransportError::Refused});
    EXPECT_EQ(texts, std::vector<std::string>{"server is full (1 players)"});
    EXPECT_FALSE(extra.mgr->isClient());
    EXPECT_EQ(server.connected.size(), 1u);  // the refused one never joined
    EXPECT_EQ(server.mgr->SpawnedCount(), 1u);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "refused: server is full (1 players)"));
    ASSERT_TRUE(Until([&] { return server.mgr->Connections().size() == 1 && server.disconnected.empty(); }));
    EXPECT_TRUE(first.mgr->IsClientConnected());

    // A place that frees up is taken.
    first.mgr->StopClient();
    ASSERT_TRUE(Until([&] { return server.mgr->Connections().empty(); }));
    extra.mgr->StartClient();
    ASSERT_TRUE(Until([&] { return LocalPlayerOf(extra) != nullptr; }));
}

// Nothing heard for peerTimeout seconds of the manager's clock counts as a disconnect, on
// either side; a quiet but live client keeps its connection through its pings.
TEST_F(NetFixture, ASilentPeerTimesOutOnEitherSide) {
    Peer& quiet = Join();
    const double timeout = server.mgr->peerTimeout;
    ASSERT_GT(timeout, 0);
    const double frame = 1.0 / 60.0;

    // A socket that completes the handshake, then says nothing.
    WebSocketClient silentClient;
    silentClient.Connect("127.0.0.1", server.mgr->ServerPort());
    ASSERT_TRUE(Until([&] { silentClient.Poll(); return server.connected.size() == 2; }));
    const ConnectionId silentId = server.connected.back();
    const double joined = server.world.time().unscaledTime;
    double goneAt = -1;
    server.mgr->serverDisconnected.AddListener([&](ConnectionId id) {
        if (id == silentId) goneAt = server.world.time().unscaledTime;
    });
    auto step = [&] { Frame(), silentClient.Poll(); };
    ASSERT_TRUE(PumpUntil(step, [&] { return goneAt >= 0; }, static_cast<int>((timeout + 1) / frame)));
    EXPECT_GT(goneAt - joined, timeout - frame);
    EXPECT_LE(goneAt - joined, timeout + 2 * frame);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, Format("connection {0} timed out", silentId)));
    EXPECT_TRUE(quiet.mgr->IsClientConnected());
    EXPECT_EQ(server.disconnected, std::vector<ConnectionId>{silentId});

    // A server that accepts, then says nothing.
    WebSocketServer silentServer;
    ASSERT_TRUE(silentServer.Start(0));
    Peer& c = *clients.emplace_back(std::make_unique<Peer>());
    c.mgr->port = silentServer.Port();
    c.mgr->StartClient();
    ASSERT_TRUE(Until([&] { silentServer.Poll(); return c.clientConnected == 1; }));
    const double connectedAt = c.world.time().unscaledTime;
    double droppedAt = -1;
    c.mgr->clientDisconnected.AddListener([&] { droppedAt = c.world.time().unscaledTime; });
    ASSERT_TRUE(PumpUntil([&] { Frame(), silentServer.Poll(); }, [&] { return droppedAt >= 0; },
                          static_cast<int>((timeout + 1) / frame)));
    EXPECT_GT(droppedAt - connectedAt, timeout - frame);
    EXPECT_LE(droppedAt - connectedAt, timeout + 2 * frame);
    EXPECT_EQ(c.clientErrors, std::vector<TransportError>{TransportError::TimedOut});
    EXPECT_TRUE(quiet.mgr->IsClientConnected());
}

// A client sending far more than any game does is dropped within a few frames; meanwhile
// the honest client's state arrives frame by frame.
TEST_F(NetFixture, AFloodingClientIsDroppedAndTheOthersKeepTheirFrames) {
    Peer& good = Join();
    TestPlayer* mine = LocalPlayerOf(good);
    TestPlayer* onServer = server.ByNetId<TestPlayer>(mine->netId());
    ASSERT_TRUE(onServer);
    auto message = [](NetWriter& batch, NetMessage type, const NetWriter& payload) {
        batch.WriteVarUInt(payload.size() + 1);
        batch.WriteU8(static_cast<uint8_t>(type));
        batch.WriteBytes(payload.data());
    };
    NetWriter pings;  // 400 messages a frame
    pings.WriteDouble(1.0);
    for (int i = 0; i < 400; ++i) {
        NetWriter ping;
        ping.WriteDouble(0.5);
        message(pings, NetMessage::Ping, ping);
    }
    NetWriter bulk;  // 200 kB a frame in one message
    bulk.WriteDouble(1.0);
    NetWriter custom;
    custom.WriteString("Nobody");
    custom.WriteBytes(std::vector<uint8_t>(200 * 1024, 1));
    message(bulk, NetMessage::Custom, custom);
    struct Case {
        const char* name;
        const NetWriter& batch;
    };
    float value = 0;
    for (const Case& k : {Case{"messages", pings}, Case{"bytes", bulk}}) {
        WebSocketClient flood;
        bool floodClosed = false;
        flood.onDisconnected = [&] { floodClosed = true; };
        flood.Connect("127.0.0.1", server.mgr->ServerPort());
        const size_t before = server.disconnected.size();
        ASSERT_TRUE(Until([&] { flood.Poll(); return server.mgr->Connections().size() == 2; })) << k.name;
        const ConnectionId floodId = server.mgr->Connections().back();
        std::vector<float> sent, seen;
        for (int frames = 0; frames < 600 && !floodClosed; ++frames) {
            flood.Send(k.batch.data());
            mine->axis = Vector3{++value, 0, 0};
            sent.push_back(value);
            Frame();
            flood.Poll();
            seen.push_back(onServer->axis->x);
        }
        ASSERT_TRUE(floodClosed) << k.name;
        EXPECT_LT(sent.size(), 20u) << k.name;
        ASSERT_EQ(server.disconnected.size(), before + 1) << k.name;
        EXPECT_EQ(server.disconnected.back(), floodId) << k.name;
        EXPECT_TRUE(good.mgr->IsClientConnected()) << k.name;
        // Every frame's move reached the server at most a frame late.
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], sent[i - 1]) << k.name << " frame " << i;
    }
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "dropped: over 1000 messages or 1048576 bytes a second"));
}

// A client that stops reading is dropped once what waits for it passes the bound.
TEST_F(NetFixture, AClientThatStopsReadingIsDropped) {
    server.mgr->StopServer();
    server.mgr->transportLimits.maxSendQueueBytes = 512 * 1024;
    server.mgr->peerTimeout = 0;  // the queue, not the silence, is what drops it here
    ASSERT_TRUE(server.mgr->StartServer());
    Peer& stuck = Join();
    Peer& reader = Join();
    int blobs = 0;
    reader.mgr->RegisterClientHandler("Blob", [&](NetReader& r) {
        std::string s;
        if (r.ReadString(s, 64 * 1024)) ++blobs;
    });
    const ConnectionId stuckId = server.mgr->Connections().front();
    NetWriter blob;
    blob.WriteString(std::string(60 * 1024, 'b'));
    int frames = 0;
    for (; frames < 2000 && server.disconnected.empty(); ++frames) {
        server.mgr->SendToAll("Blob", blob);
        server.world.Frame(1.0 / 60.0);
        reader.world.Frame(1.0 / 60.0);  // the stuck client's world is never stepped again
    }
    EXPECT_EQ(server.disconnected, std::vector<ConnectionId>{stuckId});
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "SendQueueFull"));
    ASSERT_TRUE(Until([&] { return blobs == frames; }));
    EXPECT_TRUE(reader.mgr->IsClientConnected());
    (void)stuck;
}

TEST(NetValues, NonFiniteFloatsAreRefusedInEveryShape) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsSaneNetValue(1.5f));
    EXPECT_FALSE(IsSaneNetValue(nan));
    EXPECT_FALSE(IsSaneNetValue(static_cast<double>(inf)));
    EXPECT_TRUE(IsSaneNetValue(Vector2{1, 2}));
    EXPECT_FALSE(IsSaneNetValue(Vector2{nan, 2}));
    EXPECT_FALSE(IsSaneNetValue(Vector3{0, 0, -inf}));
    EXPECT_FALSE(IsSaneNetValue(Quaternion{0, 0, 3, 1}));
    EXPECT_FALSE(IsSaneNetValue(std::vector<float>{1, 2, nan}));
    EXPECT_TRUE(IsSaneNetValue(std::vector<std::vector<Vector2>>{{{1, 1}}}));
    EXPECT_TRUE(IsSaneNetValue(std::string("text")));
    // Call arguments: a bad float fails the read, even when the bytes are well formed.
    NetWriter w;
    NetWriteAll(w, std::string("ok"), Vector2{nan, 0});
    NetReader r(w.data());
    std::tuple<std::string, Vector2> args;
    EXPECT_FALSE(NetReadTuple(r, args));
    EXPECT_FALSE(r.ok());
}

TEST_F(NetFixture, AClientSpawnFilterLeavesOutObjectsAndIgnoresTheirMessages) {
    Peer& a = Join();
    // B keeps its own player and everything that is not a player.
    clients.push_back(std::make_unique<Peer>());
    Peer& b = *clients.back();
    b.mgr->port = server.mgr->ServerPort();
    b.mgr->clientSpawnFilter = [](const std::string&, uint32_t, bool owned, bool player) { return owned || !player; };
    b.mgr->StartClient();
    ASSERT_TRUE(Until([&] { return LocalPlayerOf(b) != nullptr; }));
    GameObject* crate = server.mgr->Spawn("Crate");
    const uint32_t crateId = crate->GetComponent<NetworkIdentity>()->netId();
    ASSERT_TRUE(Until([&] { return b.ByNetId<TestCrate>(crateId) && a.All<TestPlayer>().size() == 2; }));
    EXPECT_EQ(b.All<TestPlayer>().size(), 1u);
    EXPECT_EQ(b.mgr->FindIdentity(LocalPlayerOf(a)->netId()), nullptr);

    // A's state, a call to everyone and A's leaving reach B's side as nothing at all.
    LocalPlayerOf(a)->username = std::string("Ann");
    crate->GetComponent<TestCrate>()->SendRpc("RpcHello", "hi", 1u);
    ASSERT_TRUE(Until([&] { return !b.ByNetId<TestCrate>(crateId)->hellos.empty(); }));
    a.mgr->StopClient();
    ASSERT_TRUE(Until([&] { return server.disconnected.size() == 1; }));
    PumpFor([&] { Frame(); }, 10);
    EXPECT_TRUE(b.mgr->IsClientConnected());
    EXPECT_EQ(b.clientDisconnected, 0);
}

// Secure WebSockets through the manager: the certificate and key reach the server, and a
// client turns TLS on by its switch or by a "wss://" address.
TEST(NetworkManagerTls, ClientsJoinASecureServerByTheSwitchOrAWssAddress) {
    const std::string tls = BRISKO_TLS_DIR;
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    auto previousLog = Log::SetLogger(logs);
    Peer server;
    server.mgr->serverTlsCertificate = tls + "/server-cert.pem";
    server.mgr->serverTlsKey = tls + "/server-key.pem";
    ASSERT_TRUE(server.mgr->StartServer()) << server.mgr->serverStartError();
    struct Case {
        const char* address;
        bool useTls;
        bool joins;
    };
    for (const Case& k : {Case{"127.0.0.1", true, true}, Case{"wss://127.0.0.1", false, true}, Case{"127.0.0.1", false, false},
                          Case{"ws://127.0.0.1", false, false}}) {
        SCOPED_TRACE(k.address);
        Peer c;
        c.mgr->networkAddress = k.address;
        c.mgr->clientUseTls = k.useTls;
        c.mgr->clientTlsCaFile = tls + "/server-cert.pem";
        c.mgr->port = server.mgr->ServerPort();
        c.mgr->StartClient();
        auto frame = [&] {
            server.world.Frame(1.0 / 60.0);
            c.world.Frame(1.0 / 60.0);
        };
        ASSERT_TRUE(PumpUntil(frame, [&] { return c.clientConnected == 1 || c.clientDisconnected == 1; }));
        EXPECT_EQ(c.clientConnected == 1, k.joins);
        if (!k.joins) {
            EXPECT_EQ(c.clientErrors, std::vector<TransportError>{TransportError::ConnectFailed});
        }
        c.mgr->StopClient();
    }
    // A key that is not there: StartServer fails and says which file.
    Peer broken;
    broken.mgr->serverTlsCertificate = tls + "/server-cert.pem";
    broken.mgr->serverTlsKey = tls + "/absent-key.pem";
    EXPECT_FALSE(broken.mgr->StartServer());
    EXPECT_FALSE(broken.mgr->isServer());
    EXPECT_NE(broken.mgr->serverStartError().find("absent-key.pem"), std::string::npos) << broken.mgr->serverStartError();
    TransportLog::SetLogger(previous);
    Log::SetLogger(previousLog);
}

// A client that loses its server stays in its game and keeps trying, with back-off; when
// the server is back it is a new arrival there and gets its player again. Past the limit
// it ends as any lost connection ends, saying why.
TEST_F(NetFixture, ReconnectsToARestartedServerAndGivesUpPastTheLimit) {
    Peer& a = Join();
    a.mgr->reconnectLimit = 5;
    a.mgr->reconnectFirstDelay = 0.25f;
    a.mgr->reconnectMaxDelay = 1.0f;
    std::vector<std::string> lost;
    int back = 0;
    a.mgr->clientReconnecting.AddListener([&](std::string why) { lost.push_back(why); });
    a.mgr->clientReconnected.AddListener([&] { ++back; });
    const int port = server.mgr->ServerPort();

    server.mgr->StopServer();
    ASSERT_TRUE(Until([&] { return a.mgr->IsClientReconnecting(); }));
    EXPECT_TRUE(a.mgr->isClient());
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_TRUE(a.All<TestPlayer>().empty());  // its player comes back with the server
    PumpFor([&] { Frame(); }, 90);  // a second and a half of failed tries
    EXPECT_TRUE(a.mgr->IsClientReconnecting());
    EXPECT_NEAR(a.mgr->ReconnectingSeconds(), 1.5, 0.1);
    EXPECT_EQ(a.clientDisconnected, 0);
    EXPECT_TRUE(a.clientErrors.empty());

    server.mgr->port = port;
    ASSERT_TRUE(server.mgr->StartServer());
    // Tries are at most a second apart here: back within that and a join.
    int frames = 0;
    ASSERT_TRUE(Until([&] { return ++frames && LocalPlayerOf(a) != nullptr; }));
    EXPECT_LE(frames, 90);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(a.clientConnected, 2);
    EXPECT_FALSE(a.mgr->IsClientReconnecting());
    EXPECT_EQ(server.mgr->Connections().size(), 1u);

    // Gone for good: it gives up once the limit has passed.
    a.mgr->reconnectLimit = 1.5f;
    server.mgr->StopServer();
    frames = 0;
    ASSERT_TRUE(Until([&] { return ++frames && a.clientDisconnected == 1; }));
    EXPECT_NEAR(frames / 60.0, 1.5, 0.6);
    EXPECT_FALSE(a.mgr->isClient());
    EXPECT_EQ(a.clientErrors.size(), 1u);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "lost the server"));
    EXPECT_EQ(lost.size(), 2u);
}

// A server that says no is not asked again: the refusal ends the client at once.
TEST_F(NetFixture, ARefusalIsNotTriedAgain) {
    Peer& a = Join();
    a.mgr->reconnectLimit = 5;
    a.mgr->reconnectFirstDelay = 1.0f;  // the other client is in first
    const int port = server.mgr->ServerPort();
    server.mgr->StopServer();
    ASSERT_TRUE(Until([&] { return a.mgr->IsClientReconnecting(); }));
    // Back, but full: another client took the only place first.
    server.mgr->port = port;
    server.mgr->maxConnections = 1;
    ASSERT_TRUE(server.mgr->StartServer());
    Peer& b = Join();
    ASSERT_TRUE(Until([&] { return a.clientDisconnected == 1; }));
    EXPECT_EQ(a.clientErrors, std::vector<TransportError>{TransportError::Refused});
    EXPECT_FALSE(a.mgr->isClient());
    EXPECT_TRUE(b.mgr->IsClientConnected());
}

// Connections that come, send bad data and are dropped, again and again, once wrote lines
// for every one: the log now holds a few lines a second, and every ten seconds one summary
// counts every drop by its kind.
TEST_F(NetFixture, ChurnKeepsTheLogToAFewLinesASecondAndSumsUpTheRest) {
    struct TimedLogger : ILogger {
        explicit TimedLogger(const double& c) : clock(c) {}
        void Write(LogLevel, std::string_view text) override {
            // The churning clients share the process: their own lines are not the server's.
            if (!text.starts_with("[WebSocket] connecting") && !text.starts_with("[WebSocket] client"))
                lines.emplace_back(clock, std::string(text));
        }
        const double& clock;
        std::vector<std::pair<double, std::string>> lines;
    };
    double clock = 0;
    auto timed = std::make_shared<TimedLogger>(clock);
    TransportLog::SetLogger(timed);
    Log::SetLogger(timed);
    TransportLog::SetClock([&] { return clock; });
    std::vector<double> drops;
    server.mgr->serverDisconnected.AddListener([&](ConnectionId) { drops.push_back(clock); });
    std::vector<std::unique_ptr<WebSocketClient>> churn;
    for (int i = 0; i < 8; ++i) churn.push_back(std::make_unique<WebSocketClient>());
    const std::vector<uint8_t> garbage{1, 2};  // not even a batch's timestamp
    while (clock < 21) {
        clock += 1.0 / 60.0;
        server.world.Frame(1.0 / 60.0);
        for (auto& c : churn) {
            c->Poll();
            if (!c->IsConnecting() && !c->IsConnected()) c->Connect("127.0.0.1", server.mgr->ServerPort());
            else if (c->IsConnected()) c->Send(garbage);
        }
    }
    TransportLog::SetClock(nullptr);
    ASSERT_GT(drops.size(), 300u);
    std::map<long, int> perSecond;
    for (auto& [t, text] : timed->lines) ++perSecond[static_cast<long>(t)];
    int most = 0;
    for (auto& [second, n] : perSecond) most = std::max(most, n);
    EXPECT_LE(most, 20) << "lines in the busiest second of " << drops.size() << " drops";
    EXPECT_LT(timed->lines.size(), drops.size() / 4);
    // Each summary counts the drops since the window began, all of them bad data.
    std::vector<std::pair<double, long>> summaries;
    for (auto& [t, text] : timed->lines) {
        const auto at = text.find(" connections dropped in the last 10 s: ");
        if (at == std::string::npos) continue;
        std::string count = text.substr(0, at);
        std::erase(count, ',');
        EXPECT_NE(text.find(text.substr(0, at) + " bad data"), std::string::npos) << text;
        summaries.emplace_back(t, std::stol(count));
    }
    ASSERT_EQ(summaries.size(), 2u);
    double from = drops.front();
    for (auto& summary : summaries) {
        const double t = summary.first;
        const long n = summary.second;
        const long before = std::count_if(drops.begin(), drops.end(), [&](double d) { return d >= from && d < t; });
        const long upTo = std::count_if(drops.begin(), drops.end(), [&](double d) { return d >= from && d <= t; });
        EXPECT_GE(n, before);
        EXPECT_LE(n, upTo);
        EXPECT_NEAR(t - from, 10.0, 0.1);
        from = t;
    }
}
