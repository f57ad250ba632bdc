// Scene animations on the reference clock: a server and two clients on loopback, stepped
// with exact 60 Hz frames (bounded).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/net/NetTestUtil.h"
#include "engine/net/NetworkManager.h"
#include "engine/render/Renderers.h"
#include "game/network/AnimatorPlaySync.h"
#include "game/network/EtalonAnimationSync.h"
#include "game/network/GPUInstancingEnabler.h"

using namespace brisko;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// "Spin" plays the clip of its own name; "Idle" plays a clip called otherwise.
std::shared_ptr<const AnimatorGraph> Graph() {
    static auto graph = AnimatorGraph::FromJson(nlohmann::json::parse(R"({
        "states": [{"name": "Spin", "length": 2}, {"name": "Idle", "clip": "IdleClip", "length": 1}]
    })"), "SyncTestGraph");
    return graph;
}

struct Peer {
    Peer() {
        auto* go = world.CreateGameObject("NetworkManager");
        mgr = go->AddComponent<NetworkManager>();
        mgr->networkAddress = "127.0.0.1";
        mgr->serverBindAddress = "127.0.0.1";
        mgr->port = 0;
        mgr->autoCreatePlayer = false;
        auto* ref = world.CreateGameObject("AnimationClock");
        ref->AddComponent<NetworkIdentity>()->sceneId = 1;
        clock = ref->AddComponent<EtalonAnimationSync>();
    }
    AnimatorPlaySync* Animated(const char* name, const char* state = "Spin") {
        auto* go = world.CreateGameObject(name);
        auto* animator = go->AddComponent<Animator>();
        animator->SetGraph(Graph());
        animator->Play(state);
        return go->AddComponent<AnimatorPlaySync>();
    }
    World world;
    NetworkManager* mgr = nullptr;
    EtalonAnimationSync* clock = nullptr;
};

struct AnimationSyncTest : ::testing::Test {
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
        EXPECT_TRUE(Until([&] { return c.clock->netId() != 0; }));
        return c;
    }
    // Each world stands for its own process, with its own reference as the Instance.
    static void Step(Peer& p) {
        EtalonAnimationSync::Instance = p.clock;
        p.world.Frame(kFrame);
    }
    void Frame() {
        Step(server);
        for (auto& c : clients) Step(*c);
    }
    bool Until(const std::function<bool()>& done) { return PumpUntil([&] { Frame(); }, done, 2000); }
    /// Announces t on the server and steps until every client has it.
    void Announce(float t) {
        std::vector<float> before;
        for (auto& c : clients) before.push_back(c->clock->LastTimeUpdateCall());
        server.clock->UpdateEtalonTime(t);
        ASSERT_TRUE(Until([&] {
            for (size_t i = 0; i < clients.size(); ++i)
                if (clients[i]->clock->LastTimeUpdateCall() == before[i]) return false;
            return true;
        }));
    }

    Peer server;
    std::vector<std::unique_ptr<Peer>> clients;
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> previous, previousLog;
};

}  // namespace

// An announcement of 0.5 restarts every registered animator half-way, on every client, in
// the frame it arrives; a state that plays none of the controller's clips is played by the
// empty name, which changes nothing.
TEST_F(AnimationSyncTest, AnnouncementReplaysCurrentStatesOnEveryClient) {
    Peer& a = Join();
    Peer& b = Join();
    std::vector<AnimatorPlaySync*> synced = {a.Animated("A1"), a.Animated("A2"), b.Animated("B1")};
    AnimatorPlaySync* unmatched = b.Animated("B2", "Idle");
    PumpFor([&] { Frame(); }, 30);  // started, half a second into their states
    for (auto* s : synced) ASSERT_TRUE(s->isstarted && s->enabled());
    EXPECT_EQ(synced[0]->CurrentAnimationName(), "Spin");
    EXPECT_EQ(unmatched->CurrentAnimationName(), "");
    const float unmatchedBefore = unmatched->myAnimator->stateTime();

    // What every animator shows when the announcement has been handled on its client.
    struct Seen {
        float normalizedTime;
        uint64_t frame;
    };
    std::vector<std::vector<Seen>> seen(synced.size());
    for (Peer* c : {&a, &b})
        c->clock->TimeLoopUpdate.AddListener([&, c](float) {
            for (size_t i = 0; i < synced.size(); ++i)
                if (&synced[i]->world() == &c->world)
                    seen[i].push_back({synced[i]->myAnimator->normalizedTime(), c->world.time().frameCount});
        });
    Announce(0.5f);
    for (size_t i = 0; i < synced.size(); ++i) {
        ASSERT_EQ(seen[i].size(), 1u) << synced[i]->gameObject().name;
        EXPECT_FLOAT_EQ(seen[i][0].normalizedTime, 0.5f) << synced[i]->gameObject().name;
        EXPECT_EQ(synced[i]->myAnimator->currentStateName(), "Spin");
    }
    EXPECT_EQ(seen[0][0].frame, seen[1][0].frame);  // both of A's in the same frame
    EXPECT_EQ(unmatched->myAnimator->currentStateName(), "Idle");
    EXPECT_GT(unmatched->myAnimator->stateTime(), unmatchedBefore);  // not restarted
    EXPECT_TRUE(logs->Contains(LogLevel::Info, "Update client=True  to time 0.5"));
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "no state \"\" to play"));
}

// Disabled, it misses announcements; enabled again 0.3 s after the last one it plays its
// state from normalised time 0.3 at once and follows announcements again.
TEST_F(AnimationSyncTest, ReEnabledPlaysFromTheSecondsSinceTheLastAnnouncement) {
    Peer& a = Join();
    AnimatorPlaySync* sync = a.Animated("A1");
    PumpFor([&] { Frame(); }, 2);
    Announce(0.0f);
    sync->SetEnabled(false);
    PumpFor([&] { Frame(); }, 18);  // 0.3 s after the frame the announcement came in
    EXPECT_NEAR(a.world.time().unscaledTime - a.clock->LastTimeUpdateCall(), 0.3, 1e-4);
    sync->SetEnabled(true);
    EXPECT_NEAR(sync->myAnimator->normalizedTime(), 0.3f, 1e-4f);

    sync->SetEnabled(false);
    Announce(0.9f);
    EXPECT_GT(sync->myAnimator->normalizedTime(), 0.3f);
    EXPECT_LT(sync->myAnimator->normalizedTime(), 0.9f);  // missed while disabled
    sync->SetEnabled(true);
    float played = -1;
    a.clock->TimeLoopUpdate.AddListener([&](float) { played = sync->myAnimator->normalizedTime(); });
    Announce(0.25f);
    EXPECT_FLOAT_EQ(played, 0.25f);
}

// Without an animator, or without a running network client, it disables itself with a
// warning and does not try again; the announcement is the server's alone.
TEST_F(AnimationSyncTest, DisablesItselfWithoutAnimatorOrClient) {
    Peer& a = Join();
    auto* bare = a.world.CreateGameObject("Bare")->AddComponent<AnimatorPlaySync>();
    AnimatorPlaySync* onServer = server.Animated("OnServer");  // a server has no client
    PumpFor([&] { Frame(); }, 2);
    EXPECT_FALSE(bare->enabled());
    EXPECT_FALSE(bare->isstarted);
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "Animator does not exist on gameObject. Component will be disabled"));
    EXPECT_FALSE(onServer->enabled());
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "Network not active!"));

    World offline;
    auto* go = offline.CreateGameObject("Offline");
    go->AddComponent<Animator>()->SetGraph(Graph());
    auto* lonely = go->AddComponent<AnimatorPlaySync>();
    EtalonAnimationSync::Instance = a.clock;
    offline.Frame(kFrame);
    EXPECT_FALSE(lonely->enabled());

    // A client's announcement goes nowhere.
    const float last = a.clock->LastTimeUpdateCall();
    logs->Clear();
    a.clock->UpdateEtalonTime(0.7f);
    PumpFor([&] { Frame(); }, 10);
    EXPECT_EQ(a.clock->LastTimeUpdateCall(), last);
    EXPECT_EQ(logs->Count(LogLevel::Warning), 0u);
}

// Repeated meshes keep their shared material: the renderer's own values are emptied, and a
// block's values are drawn over a copy, never written into the shared material.
TEST(GPUInstancingEnablerTest, EmptiesTheRenderersOwnValues) {
    World world;
    auto* go = world.CreateGameObject("Tree");
    auto* renderer = go->AddComponent<MeshRenderer>();
    auto shared = std::make_shared<Material>("Lit");
    shared->SetColor("_Color", Color::green());
    renderer->SetSharedMaterial(shared);
    MaterialPropertyBlock block;
    block.SetColor("_Color", Color::red());
    renderer->SetPropertyBlock(block);
    const auto drawn = renderer->propertyBlock().AppliedTo(shared);
    EXPECT_EQ(drawn->GetColor("_Color"), Color::red());
    EXPECT_EQ(shared->GetColor("_Color"), Color::green());

    go->AddComponent<GPUInstancingEnabler>();
    EXPECT_TRUE(renderer->propertyBlock().isEmpty());
    EXPECT_EQ(renderer->propertyBlock().AppliedTo(shared), shared);  // drawn as it is
    // Nothing to do on an object without a renderer.
    EXPECT_NO_THROW(world.CreateGameObject("Empty")->AddComponent<GPUInstancingEnabler>());
}
