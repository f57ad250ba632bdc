// The server record and the directory fetch, against a real HTTP server on loopback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/http/Http.h"
#include "engine/http/TestHttpServer.h"
#include "engine/platform/Platform.h"
#include "game/network/ConnectionMenuTypes.h"
#include "game/network/server/ConnectionSovler.h"
#include "support/MemoryWorld.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// The raw text matters as well as the records: the tests compare it byte for byte with what is
// stored and logged, so a change of spacing here changes those expectations too. The second record
// leaves out the port and the player count.
const char* kTwoServers = R"([
  {"name": "server", "localenames": {"ru": "Москва", "en": "Moscow"}, "addr": "10.0.0.5", "port": "7801",
   "players": "4", "id": "lobby-1"},
  {"name": "Spare", "addr": "spare.example"}
])";

// A world with a directory client on the network manager's object.
class DirectoryTest : public ::testing::Test {
protected:
    DirectoryTest() : w(MemoryOptions(prefs)) {
        // The shared server list is static and outlives a world, so it is cleared before and after
        // a test. Otherwise a list fetched by one test would be visible to the next.
        ConnectionSovler::ResetProcessState();
        RegisterCoreTypes();
        RegisterConnectionMenuTypes();
        logs = std::make_shared<CapturingLogger>();
        Log::SetLogger(logs);
        HttpSystem::Of(w).SetIoWait(0.002);
    }
    ~DirectoryTest() override {
        Log::SetLogger(nullptr);
        ConnectionSovler::ResetProcessState();
        // The last test switches the process to the server kind. Putting it back here works even
        // when a failed ASSERT leaves the test body early.
        Application::SetRuntimeKind(RuntimeKind::Headless);
    }

    // Nothing here starts a fetch. The component begins one by itself once frames run, which
    // leaves time to set the addresses and attach the listeners after AddComponent. Solvers made
    // in one test share the same counters and lists.
    ConnectionSovler* MakeSolver(std::vector<std::string> addresses) {
        auto* go = w.CreateGameObject("NetworkManager");
        auto* s = go->AddComponent<ConnectionSovler>();
        s->DataServers = std::move(addresses);
        s->DefauilConfig.Name = "server";
        s->DefauilConfig.Address = "127.0.0.1";
        s->DefauilConfig.Port = "7777";
        s->BeginSearchServers.AddListener([this] { ++begun; });
        s->OnSendRequiesToServer.AddListener([this](int i) { asked.push_back(i); });
        s->OnReceiveListFromServer.AddListener([this](std::vector<GameServerData> l) { received.push_back(l); });
        return s;
    }
    // Frames of 1/60 s until the fetch ends (bounded in frames and in real time).
    bool FetchDone(ConnectionSovler* s, int maxFrames = 2000) {
        // The frame limit covers 2000 / 60, about 33 s of game time, and the deadline covers 20 s
        // of real time, so a fetch that hangs fails the test instead of blocking it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < maxFrames && std::chrono::steady_clock::now() < deadline; ++i) {
            w.Frame(1.0 / 60);
            // The first frame is not accepted as the end, because isFetching() is also false
            // before the fetch has begun.
            if (i > 0 && !s->isFetching()) return true;
        }
        return false;
    }

    // Must stay declared above the world: the constructor hands this pointer to MemoryOptions
    // while building w, and members are initialised in declaration order. Below w, the nullptr
    // initialiser would run later and wipe the pointer.
    MemoryPrefs* prefs = nullptr;
    World w;
    std::shared_ptr<CapturingLogger> logs;
    int begun = 0;
    std::vector<int> asked;
    std::vector<std::vector<GameServerData>> received;
};

TEST_F(DirectoryTest, TheFirstAddressThatAnswersGivesTheListAndItIsStoredAsSent) {
    TestHttpServer http;
    ASSERT_TRUE(http.ok());
    http.Route("/servers", Reply(200, kTwoServers, "application/json"));
    // A port that refuses connections makes the first address fail without waiting for the
    // timeout, so index 1 is asked next.
    const std::string refused = "http://127.0.0.1:" + std::to_string(TestHttpServer::RefusedPort()) + "/servers";
    auto* s = MakeSolver({refused, http.Url("/servers")});

    ASSERT_TRUE(FetchDone(s));
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 2u);
    EXPECT_EQ(received[0][0].Address, "10.0.0.5");
    EXPECT_TRUE(s->isConfigured());
    ASSERT_TRUE(ConnectionSovler::SharedGameServers.has_value());
    EXPECT_EQ(*ConnectionSovler::SharedGameServers, s->GameServers);
    // The raw text is kept beside the parsed records, unchanged, and the same text goes to the
    // preferences.
    EXPECT_EQ(s->NetServersListRaw(), kTwoServers);
    EXPECT_EQ(prefs->GetString(ConnectionSovler::LAST_SERVER), kTwoServers);
    EXPECT_GE(prefs->saveCount, 1);
    EXPECT_TRUE(logs->Contains(LogLevel::Info, std::string("Data success: ") + kTwoServers));
}

TEST_F(DirectoryTest, NoGoodAnswerGivesTheDefaultServerAloneAndABrokenBodyIsNotStored) {
    TestHttpServer http;
    ASSERT_TRUE(http.ok());
    // Three different failures in a row: an error status, valid JSON with an unusable port, and a
    // 200 answer that is not JSON. The solver has to move on after each, hence the indexes 0, 1,
    // 2.
    http.Route("/down", Reply(503, "maintenance"));
    http.Route("/broken", Reply(200, R"([{"addr": "x", "port": "none"}])", "application/json"));
    http.Route("/page", Reply(200, "<html></html>", "text/html"));
    auto* s = MakeSolver({http.Url("/down"), http.Url("/broken"), http.Url("/page")});

    ASSERT_TRUE(FetchDone(s));
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].size(), 1u);
    EXPECT_EQ(received[0][0], s->DefauilConfig);
    // The default list is shared like a fetched one, yet isConfigured() stays false, so a filled
    // list alone does not mean that a directory answered.
    EXPECT_EQ(*ConnectionSovler::SharedGameServers, std::vector<GameServerData>{s->DefauilConfig});
    EXPECT_FALSE(s->isConfigured());
    EXPECT_FALSE(prefs->HasKey(ConnectionSovler::LAST_SERVER)) << "nothing but a valid list is kept";
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "refused: record 0: \"port\""));

    // No address at all: the default server too.
    auto* empty = MakeSolver({});
    // The first solver's result is still in this vector, so it is dropped before the second solver
    // reports.
    received.clear();
    ASSERT_TRUE(FetchDone(empty));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<GameServerData>{empty->DefauilConfig});
}

TEST_F(DirectoryTest, AnAddressThatDoesNotAnswerIsGivenUpAfterTenSecondsOfGameClock) {
    TestHttpServer http;
    ASSERT_TRUE(http.ok());
    // The reply is delayed by 60000 ms, far beyond the request timeout, so it cannot be the answer
    // that ends the wait.
    http.Route("/slow", Reply(200, "[]", "application/json", 60000));  // ends early when the server stops
    http.Route("/servers", Reply(200, kTwoServers, "application/json"));
    auto* s = MakeSolver({http.Url("/slow"), http.Url("/servers")});

    // With a timeout of 10 s this is 10 * 60 - 6 = 594 frames, or 9.9 s of game time: just short
    // of the moment when the next address is tried.
    const int framesBeforeTimeout = static_cast<int>(ConnectionSovler::kRequestTimeout * 60) - 6;
    for (int i = 0; i < framesBeforeTimeout; ++i) w.Frame(1.0 / 60);
    EXPECT_EQ(asked, std::vector<int>{0}) << "still waiting for the first address at 9.9 s";
    ASSERT_TRUE(FetchDone(s));
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 2u);
    // The limit counts from the start of the world, so the second address has about one second of
    // game time, 60 frames, to deliver its list.
    EXPECT_LE(w.time().unscaledTime, ConnectionSovler::kRequestTimeout + 1.0);
}

TEST_F(DirectoryTest, ARefreshCancelsTheFetchInFlightAndADedicatedServerFetchesNothing) {
    TestHttpServer http;
    ASSERT_TRUE(http.ok());
    http.Route("/slow", Reply(200, "[]", "application/json", 60000));
    http.Route("/servers", Reply(200, kTwoServers, "application/json"));
    auto* s = MakeSolver({http.Url("/slow")});
    // One frame is enough to start the fetch, so the refresh below meets a request that is still
    // in flight.
    w.Frame(1.0 / 60);
    ASSERT_TRUE(s->isFetching());
    s->DataServers = {http.Url("/servers")};
    s->RefreshgameServerList();
    ASSERT_TRUE(FetchDone(s));
    // Both starts are announced, but a single list arrives. Listeners cannot pair each beginning
    // with a result.
    EXPECT_EQ(begun, 2);
    ASSERT_EQ(received.size(), 1u) << "the cancelled fetch hands nothing on";
    EXPECT_EQ(received[0].size(), 2u);

    Application::SetRuntimeKind(RuntimeKind::Server);
    // The counter is shared with the first solver, so it is zeroed to show that the new one
    // announces nothing.
    begun = 0;
    auto* onServer = MakeSolver({http.Url("/servers")});
    w.Frame(1.0 / 60);
    EXPECT_EQ(begun, 0);
    EXPECT_FALSE(onServer->isFetching());
}

}  // namespace
