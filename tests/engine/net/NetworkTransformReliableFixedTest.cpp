// The compact transform sync between real peers on loopback: a server world and client
// worlds in one process, stepped with exact 60 Hz frames (bounded).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetTestUtil.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransformReliableFixed.h"
#include "engine/physics/CharacterController.h"

using namespace brisko;
using nettest::PumpFor;
using nettest::PumpUntil;
namespace tc = brisko::TransformCompression;

namespace {

constexpr float kSendInterval = 0.05f;

// The sync with what a test wants to see: how often it wrote a change, the buffer right
// after each received pose, and a way to put crafted bytes on the wire.
class WatchedTransform : public NetworkTransformReliableFixed {
public:
    void OnSerialize(NetWriter& w, bool initialState) override {
        if (!initialState) ++changesWritten;
        if (!initialState && forge) return forge(w);
        NetworkTransformReliableFixed::OnSerialize(w, initialState);
    }
    std::function<void(NetWriter&)> forge;
    int changesWritten = 0;
    std::vector<std::vector<TransformSnapshot>> afterSync;

protected:
    void OnClientToServerSync(std::optional<Vector3> p, std::optional<Quaternion> r, std::optional<Vector3> s) override {
        NetworkTransformReliableFixed::OnClientToServerSync(p, r, s);
        afterSync.emplace_back(serverSnapshots.items().begin(), serverSnapshots.items().end());
    }
    void OnServerToClientSync(std::optional<Vector3> p, std::optional<Quaternion> r, std::optional<Vector3> s) override {
        NetworkTransformReliableFixed::OnServerToClientSync(p, r, s);
        afterSync.emplace_back(clientSnapshots.items().begin(), clientSnapshots.items().end());
    }
};

// Walks the owner's character with its controller, one move per physics step.
class Walk : public Component {
public:
    Vector3 velocity;
    float yawDegrees = 0;
    void FixedUpdate() override {
        auto* sync = GetComponent<WatchedTransform>();
        if (!sync || !sync->isOwned()) return;
        GetComponent<CharacterController>()->Move(velocity * world().time().fixedDeltaTime);
        transform().SetRotation(Quaternion::AngleAxis(yawDegrees, {0, 1, 0}));
    }
};

struct Peer {
    Peer() {
        auto* go = world.CreateGameObject("NetworkManager");
        mgr = go->AddComponent<NetworkManager>();
        mgr->networkAddress = "127.0.0.1";
        mgr->serverBindAddress = "127.0.0.1";
        mgr->port = 0;
        mgr->autoCreatePlayer = false;
        mgr->sendInterval = kSendInterval;
        // The owner's character: moved by its controller on the owning client.
        mgr->RegisterSpawnHandler("Walker", [](World& w) {
            auto* p = w.CreateGameObject("Walker");
            p->AddComponent<NetworkIdentity>();
            p->AddComponent<CharacterController>()->SetCenter({0, 1, 0});
            p->AddComponent<WatchedTransform>()->syncDirection = SyncDirection::ClientToServer;
            p->AddComponent<Walk>();
            return p;
        });
        // A server-moved object, rotation in 32 bits, scale synchronised too.
        mgr->RegisterSpawnHandler("Platform", [](World& w) {
            auto* p = w.CreateGameObject("Platform");
            p->AddComponent<NetworkIdentity>();
            auto* sync = p->AddComponent<WatchedTransform>();
            sync->compressRotation = true;
            sync->syncScale = true;
            return p;
        });
    }
    WatchedTransform* Sync(uint32_t netId) {
        auto* id = mgr->FindIdentity(netId);
        return id ? id->GetComponent<WatchedTransform>() : nullptr;
    }
    World world;
    NetworkManager* mgr = nullptr;
};

struct ReliableFixedTest : ::testing::Test {
    void SetUp() override {
        logs = std::make_shared<CapturingLogger>();
        previous = TransportLog::SetLogger(logs);
        previousLog = Log::SetLogger(logs);
        ASSERT_TRUE(server.mgr->StartServer());
    }
    void TearDown() override {
        clients.clear();
        TransportLog::SetLogger(previous);
        Log::SetLogger(previousLog);
    }
    Peer& Join() {
        Peer& c = *clients.emplace_back(std::make_unique<Peer>());
        c.mgr->port = server.mgr->ServerPort();
        c.mgr->StartClient();
        const ConnectionId newest = lastConnection;
        EXPECT_TRUE(Until([&] {
            for (ConnectionId id : server.mgr->Connections()) lastConnection = std::max(lastConnection, id);
            return c.mgr->IsClientConnected() && lastConnection > newest;
        }));
        return c;
    }
    void Frame() {
        server.world.Frame(1.0 / 60.0);
        for (auto& c : clients) c->world.Frame(1.0 / 60.0);
    }
    bool Until(const std::function<bool()>& done) { return PumpUntil([&] { Frame(); }, done, 2000); }
    /// Spawns on the server and waits for every client's copy.
    uint32_t SpawnEverywhere(const char* name, ConnectionId owner) {
        GameObject* go = server.mgr->Spawn(name, owner, Vector3{0, 0, 0});
        const uint32_t id = go->GetComponent<NetworkIdentity>()->netId();
        EXPECT_TRUE(Until([&] {
            for (auto& c : clients)
                if (!c->Sync(id)) return false;
            return true;
        }));
        return id;
    }

    Peer server;
    std::vector<std::unique_ptr<Peer>> clients;
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> previous, previousLog;
    ConnectionId lastConnection = 0;  // the newest client's connection on the server
};

}  // namespace

// The wire of one change: a step of +1 on x is the bytes 2, 0, 0; a still axis costs a byte.
TEST(ReliableFixedWire, ChangeStateIsTheQuantisedDifference) {
    World world;
    auto* sender = world.CreateGameObject("Sender")->AddComponent<NetworkTransformReliableFixed>();
    auto* receiver = world.CreateGameObject("Receiver")->AddComponent<NetworkTransformReliableFixed>();
    sender->syncRotation = receiver->syncRotation = false;
    struct Step {
        Vector3 position;
        std::vector<uint8_t> bytes;
    } steps[] = {
        {{0.01f, 0, 0}, {2, 0, 0}},
        {{0.01f, 0, 0}, {0, 0, 0}},
        {{0.01f, -0.02f, 1.2f}, {0, 3, 240}},
        {{-1000.0f, -0.02f, 1.2f}, {250, 0x41, 0x0D, 0x03, 0, 0}},  // -100001 steps: ZigZag 200001
    };
    for (const auto& s : steps) {
        sender->transform().SetLocalPosition(s.position);
        NetWriter w;
        sender->OnSerialize(w, false);
        EXPECT_EQ(w.data(), s.bytes) << s.position.x;
        NetReader r(w.data());
        ASSERT_TRUE(receiver->OnDeserialize(r, false));
        EXPECT_EQ(receiver->lastDeserializedPosition, sender->lastSerializedPosition);
    }
    // Rotation costs 16 bytes whole, 4 compressed; the initial state carries plain floats.
    sender->syncRotation = true;
    NetWriter whole;
    sender->OnSerialize(whole, false);
    sender->compressRotation = true;
    NetWriter small;
    sender->OnSerialize(small, false);
    NetWriter initial;
    sender->OnSerialize(initial, true);
    EXPECT_EQ(whole.size(), 3u + 16u);
    EXPECT_EQ(small.size(), 3u + 4u);
    EXPECT_EQ(initial.size(), 12u + 4u);

    // A target that is not finite is not sent: the last pose goes again.
    sender->transform().SetLocalPosition({std::numeric_limits<float>::quiet_NaN(), 0, 0});
    NetWriter nan;
    sender->OnSerialize(nan, false);
    EXPECT_EQ(std::vector<uint8_t>(nan.data().begin(), nan.data().begin() + 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(sender->last.position, (Vector3{-1000.0f, -0.02f, 1.2f}));
}

// The owning client walks its character; the server replays it and the second client
// sees it close behind, moving on every frame; once still, nothing more is sent.
TEST_F(ReliableFixedTest, OwnerWalksAndTheOtherClientFollows) {
    Peer& a = Join();
    Peer& b = Join();
    const uint32_t id = SpawnEverywhere("Walker", 1);
    WatchedTransform* mine = a.Sync(id);
    ASSERT_TRUE(mine->isOwned());
    Transform& onA = mine->transform();
    Transform& onServer = server.Sync(id)->transform();
    Transform& onB = b.Sync(id)->transform();
    auto* walk = mine->GetComponent<Walk>();
    walk->velocity = {0, 0, 4};
    walk->yawDegrees = 90;

    float lastB = onB.position().z;
    int movedFrames = 0;
    for (int frame = 0; frame < 120; ++frame) {
        Frame();
        const float z = onA.position().z, seen = onB.position().z;
        EXPECT_GE(seen, lastB - 1e-4f) << frame;  // never backwards
        if (seen > lastB + 1e-5f) ++movedFrames;
        lastB = seen;
        if (frame >= 30) {
            EXPECT_LT(seen, z) << frame;
            EXPECT_GT(seen, z - 4 * 0.5f) << frame;  // less than half a second behind
        }
    }
    EXPECT_GT(movedFrames, 80);  // smooth, not at the 20 Hz of the sends
    const int sentWhileWalking = mine->changesWritten;
    EXPECT_GE(sentWhileWalking, 30);  // about one a send interval over two seconds
    EXPECT_LE(sentWhileWalking, 45);

    walk->velocity = {};
    PumpFor([&] { Frame(); }, 60);
    const int sentWhenStill = mine->changesWritten, relayedWhenStill = server.Sync(id)->changesWritten;
    PumpFor([&] { Frame(); }, 60);
    EXPECT_EQ(mine->changesWritten, sentWhenStill);  // a still object sends nothing
    EXPECT_EQ(server.Sync(id)->changesWritten, relayedWhenStill);
    EXPECT_NEAR(onServer.position().z, onA.position().z, 0.0051f);
    EXPECT_NEAR(onB.position().z, onA.position().z, 0.0051f);
    EXPECT_NEAR(onB.position().x, onA.position().x, 0.0051f);
    EXPECT_LT(Quaternion::Angle(onB.rotation(), onA.rotation()), 0.5f);
    EXPECT_FALSE(logs->Contains(LogLevel::Warning, "outside"));
}

// After a pause the first move does not start from the time of the last one: the buffer
// is replaced by the pose shown now, dated one send interval before the new snapshot.
TEST_F(ReliableFixedTest, FirstMoveAfterAPauseRewritesHistory) {
    Peer& a = Join();
    Peer& b = Join();
    const uint32_t id = SpawnEverywhere("Walker", 1);
    auto* walk = a.Sync(id)->GetComponent<Walk>();
    WatchedTransform* onServer = server.Sync(id);
    WatchedTransform* onB = b.Sync(id);
    walk->velocity = {2, 0, 0};
    PumpFor([&] { Frame(); }, 30);
    walk->velocity = {};
    PumpFor([&] { Frame(); }, 60);  // a second: both buffers are down to their last pose
    const Vector3 stoppedAt = onServer->transform().position();
    const size_t serverSyncs = onServer->afterSync.size(), bSyncs = onB->afterSync.size();
    ASSERT_GT(serverSyncs, 0u);
    EXPECT_EQ(onServer->serverSnapshots.size(), 1u);

    walk->velocity = {2, 0, 0};
    float lastServer = stoppedAt.x, lastB = onB->transform().position().x;
    for (int frame = 0; frame < 30; ++frame) {
        Frame();
        EXPECT_GE(onServer->transform().position().x, lastServer - 1e-4f) << frame;
        EXPECT_GE(onB->transform().position().x, lastB - 1e-4f) << frame;
        lastServer = onServer->transform().position().x;
        lastB = onB->transform().position().x;
    }
    for (auto* side : {onServer, onB}) {
        const auto& first = side->afterSync.at(side == onServer ? serverSyncs : bSyncs);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_NEAR(first[1].remoteTime - first[0].remoteTime, kSendInterval, 1e-6);
        EXPECT_NEAR(first[0].position.x, stoppedAt.x, 0.0051f);
        EXPECT_GT(first[1].position.x, first[0].position.x);
    }
    // While moving, snapshots follow each other with no rewrite.
    const auto& later = onServer->afterSync.back();
    EXPECT_GE(later.size(), 2u);
}

// Server to clients, compressed rotation and scale: a client that joins while the object
// moves starts from the base the others have and ends where the server is.
TEST_F(ReliableFixedTest, LateJoinerDecodesTheSameDifferences) {
    Peer& a = Join();
    const uint32_t id = SpawnEverywhere("Platform", kNoConnection);
    Transform& t = server.Sync(id)->transform();
    auto move = [&](int frame) {
        t.SetPosition({frame * 0.03f, std::sin(frame * 0.1f), -frame * 0.011f});
        t.SetRotation(Quaternion::AngleAxis(frame * 2.0f, {0, 1, 0}));
        t.SetLocalScale(Vector3::one() * (1 + frame * 0.01f));
    };
    int frame = 0;
    for (; frame < 40; ++frame) move(frame), Frame();
    // B joins while the object keeps moving between sends.
    Peer& b = *clients.emplace_back(std::make_unique<Peer>());
    b.mgr->port = server.mgr->ServerPort();
    b.mgr->StartClient();
    ASSERT_TRUE(PumpUntil([&] { move(frame++), Frame(); }, [&] { return b.Sync(id) != nullptr; }, 2000));
    for (int i = 0; i < 40; ++i, ++frame) move(frame), Frame();
    PumpFor([&] { Frame(); }, 40);  // still: the playback reaches the last pose
    for (Peer* c : {&a, &b}) {
        Transform& seen = c->Sync(id)->transform();
        EXPECT_NEAR(seen.position().x, t.position().x, 0.0051f);
        EXPECT_NEAR(seen.position().y, t.position().y, 0.0051f);
        EXPECT_NEAR(seen.position().z, t.position().z, 0.0051f);
        EXPECT_NEAR(seen.localScale().x, t.localScale().x, 0.0051f);
        EXPECT_LT(Quaternion::Angle(seen.rotation(), t.rotation()), 0.5f);
        EXPECT_EQ(c->Sync(id)->lastDeserializedPosition, server.Sync(id)->lastSerializedPosition);
    }
}

// With a multiplier of n the state goes out in one send interval out of n.
TEST_F(ReliableFixedTest, MultiplierSendsOneIntervalOutOfN) {
    Join();
    for (int multiplier : {1, 3}) {
        const uint32_t id = SpawnEverywhere("Platform", kNoConnection);
        WatchedTransform* sync = server.Sync(id);
        sync->sendIntervalMultiplier = multiplier;
        PumpFor([&] { Frame(); }, 6);
        const int before = sync->changesWritten;
        for (int f = 0; f < 120; ++f) {  // two seconds, always moving: 40 send intervals
            sync->transform().SetPosition({0, f * 0.1f, 0});
            Frame();
        }
        EXPECT_NEAR(sync->changesWritten - before, 40 / multiplier, 2) << multiplier;
    }
}

// What a client sends is checked before the server applies or passes it on: a pose
// outside the world's bounds is not applied (the sender stays), a rotation that is not a
// number is malformed (the sender is dropped, nobody else), a crafted difference that
// would overflow decodes to some position and is refused by the bounds.
TEST_F(ReliableFixedTest, ServerChecksWhatTheOwnerSends) {
    struct Case {
        const char* what;
        std::function<void(WatchedTransform&)> send;
        bool dropped;
    } cases[] = {
        {"outside the bounds",
         [](WatchedTransform& s) { s.transform().SetPosition({0, 0, 20000}); }, false},
        {"crafted difference",
         [](WatchedTransform& s) {
             s.forge = [](NetWriter& w) {
                 tc::WriteDelta(w, {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), -1});
                 w.WriteQuaternion(Quaternion::identity());
             };
             s.SetDirty();
         },
         false},
        {"not a number",
         [](WatchedTransform& s) {
             s.forge = [](NetWriter& w) {
                 tc::WriteDelta(w, {1, 0, 0});
                 w.WriteQuaternion({std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});
             };
             s.SetDirty();
         },
         true},
        {"no length",
         [](WatchedTransform& s) {
             s.forge = [](NetWriter& w) {
                 tc::WriteDelta(w, {1, 0, 0});
                 w.WriteQuaternion({0, 0, 0, 0});
             };
             s.SetDirty();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clients.clear();
        logs->Clear();
        Peer& a = Join();
        const ConnectionId owner = lastConnection;
        Peer& b = Join();
        const uint32_t id = SpawnEverywhere("Walker", owner);
        WatchedTransform* mine = a.Sync(id);
        mine->transform().SetPosition({1, 0, 1});
        PumpFor([&] { Frame(); }, 30);
        const Vector3 before = server.Sync(id)->transform().position();
        ASSERT_NEAR(before.x, 1.0f, 0.0051f);

        c.send(*mine);
        PumpFor([&] { Frame(); }, 30);
        EXPECT_EQ(a.mgr->IsClientConnected(), !c.dropped);
        EXPECT_TRUE(b.mgr->IsClientConnected());
        if (!c.dropped) {
            EXPECT_EQ(server.Sync(id)->transform().position(), before);
            EXPECT_NEAR(b.Sync(id)->transform().position().z, before.z, 0.0051f);
            EXPECT_TRUE(logs->Contains(LogLevel::Warning, "outside the world's bounds"));
        }
    }
}
