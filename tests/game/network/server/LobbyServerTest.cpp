// The dedicated server's side: the count report link and the lobby registration with its
// heartbeat, count updates and removal, against a real lobby service (and, where the
// order of requests is the point, a fake one that answers slowly).
#include "game/network/server/BriskosLobbyServer.h"

#include "engine/http/TestHttpServer.h"
#include "game/network/ObstacleNetworkManager.h"
#include "game/network/server/LobbySignIn.h"
#include "game/network/server/ServerConfiguration.h"
#include "server/LobbyTestWorld.h"

namespace brisko::test {
namespace {

using nlohmann::json;

// The count replaces complete tags wherever they stand, in the path or the query, so "[users"
// without its closing bracket stays as it is. The log form cuts everything after the question
// mark, including a fragment such as #x, and leaves links without a query unchanged.
TEST(ServerConfigurationLink, FillsEveryCountTagAndHidesTheQueryInLogs) {
    struct Case { const char* link; int count; const char* filled; const char* logged; };
    const Case cases[] = {
        {"http://h/c?u=[users]", 3, "http://h/c?u=3", "http://h/c?<hidden>"},
        {"http://h/[users]/[users]", 12, "http://h/12/12", "http://h/12/12"},
        {"http://h/plain", 5, "http://h/plain", "http://h/plain"},
        {"http://h/c?key=s3cret&n=[users]#x", 0, "http://h/c?key=s3cret&n=0#x", "http://h/c?<hidden>"},
        {"[users", 1, "[users", "[users"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ServerConfiguration::FillCount(c.link, c.count), c.filled);
        EXPECT_EQ(ServerConfiguration::ForLog(ServerConfiguration::FillCount(c.link, c.count)), c.logged);
    }
}

// Adds an HTTP endpoint that receives the count reports, separate from the lobby service that the
// base fixture starts.
class ServerConfigurationTest : public LobbyWorldTest {
protected:
    TestHttpServer endpoint;
    ServerConfiguration* config = nullptr;
    void SetUp() override {
        // The base must run first, since it creates the world in which the component is placed.
        LobbyWorldTest::SetUp();
        ASSERT_TRUE(endpoint.ok());
        config = world->CreateGameObject("server")->AddComponent<ServerConfiguration>();
    }
    std::vector<std::string> Reports() {
        std::vector<std::string> paths;
        for (auto& r : endpoint.Requests()) paths.push_back(r.path);
        return paths;
    }
};

TEST_F(ServerConfigurationTest, ReportsTheNewestCountAndLogsFailuresWithoutTheQuery) {
    config->SendPlayerCountChanged(4);  // no link: nothing is sent
    RunFor(0.2);
    EXPECT_TRUE(endpoint.Requests().empty());

    endpoint.Route("/count", Reply(200, "ok"));
    config->ApiLink = endpoint.Url("/count?key=s3cret&users=[users]");
    config->SendPlayerCountChanged(1);
    ASSERT_TRUE(RunUntil([&] { return endpoint.Requests().size() == 1; }));
    // The recorded path does not contain the query, so this shows that the report arrived but not
    // which count it carried.
    EXPECT_EQ(endpoint.Requests()[0].path, "/count");
    EXPECT_EQ(endpoint.Requests()[0].method, "GET");

    // A report still waiting is abandoned by the next count.
    endpoint.Route("/slow", Reply(200, "ok", "text/plain", 2000));
    config->ApiLink = endpoint.Url("/slow?users=[users]");
    config->SendPlayerCountChanged(2);
    // Six frames let the first report reach the endpoint, which holds its answer for 2000 ms. The
    // next count therefore comes while that request is still open.
    RunFor(0.1);
    config->SendPlayerCountChanged(3);
    // Two busy requests prove that the second report did not wait for the first: the endpoint is
    // still working on the abandoned one.
    ASSERT_TRUE(RunUntil([&] { return endpoint.Busy() == 2; }));
    EXPECT_EQ(log->Count(LogLevel::Warning), 0u);  // the abandoned report is dropped quietly

    const int refused = TestHttpServer::RefusedPort();
    config->ApiLink = "http://127.0.0.1:" + std::to_string(refused) + "/count?key=s3cret&users=[users]";
    config->SendPlayerCountChanged(5);
    ASSERT_TRUE(RunUntil([&] { return log->Count(LogLevel::Warning) > 0; }));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Error on send rest api request to http://127.0.0.1:" +
                                                     std::to_string(refused) + "/count?<hidden> with status "));
    // Entries of all levels are searched, not just the warning. The first link carried the same
    // key, so a successful report that logged its full address would fail here as well.
    for (const auto& e : log->Entries()) EXPECT_EQ(e.text.find("s3cret"), std::string::npos) << e.text;
}

// Places the lobby component beside the network manager it watches. Tests drive it through the
// manager's count and event, then compare two views: the component's own copy in serverLobby and
// what the service lists.
class LobbyServerTest : public LobbyWorldTest {
protected:
    ObstacleNetworkManager* manager = nullptr;
    BriskosLobbyServer* server = nullptr;
    // Kept for the whole test, because the port in the registered record is taken from it.
    std::unique_ptr<PortHolder> game;

    void SetUp() override {
        LobbyWorldTest::SetUp();
        game = std::make_unique<PortHolder>(true);
        auto* go = world->CreateGameObject("server");
        manager = go->AddComponent<ObstacleNetworkManager>();
        server = go->AddComponent<BriskosLobbyServer>();
        server->networkManager = Ref<ObstacleNetworkManager>(manager);
    }
    // Leaves out player count and id on purpose: the count comes from the manager at registration
    // and the id from the service.
    GameServerData Record() const {
        GameServerData d;
        d.Name = "EU-1";
        d.Address = "127.0.0.1";
        d.Port = std::to_string(game->port);
        return d;
    }
    bool Registered() {
        return RunUntil([&] { return server->serverLobby.has_value(); });
    }
    // Gives a member only when exactly one server is listed. Otherwise the result is a text such
    // as "<0 servers>", which matches no expected value and explains itself in a failure message.
    // A duplicate registration therefore fails the comparison too.
    std::string Listed(const char* member) {
        auto servers = lobby->Servers();
        return servers.size() == 1 ? servers[0].value(member, "") : "<" + std::to_string(servers.size()) + " servers>";
    }
    // Sets the manager's count before raising the event, so the stored value and the announced one
    // agree. Both matter: registration reads the stored count, later updates follow the event.
    void CountChanges(std::initializer_list<int> counts) {
        for (int c : counts) {
            manager->SetCurrentPlayersCount(c);
            manager->ServerPlayerCountChanged.Invoke(c);
        }
    }
};

TEST_F(LobbyServerTest, RegistersThePublicRecordFollowsTheCountAndDeletesOnDestroy) {
    // Set without raising the event, so the "2" found in the lobby below can only have been read
    // from the manager during registration.
    manager->SetCurrentPlayersCount(2);
    server->StartLobby(Record());
    ASSERT_TRUE(Registered()) << log->Entries().back().text;
    const std::string id = server->serverLobby->Id;
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Create new lobby EU-1 (" + id + ")"));
    EXPECT_EQ(server->serverLobby->Item("Players", ""), "2");
    EXPECT_EQ(server->serverLobby->Data.at("Port").Index, "S3");
    EXPECT_EQ(server->serverLobby->Players.at(0).Data.count("Type"), 0u);  // private: never comes back
    ASSERT_TRUE(PollUntil([&] { return Listed("id") == id; }, std::chrono::seconds(5)));
    EXPECT_EQ(Listed("players"), "2");
    EXPECT_EQ(Listed("port"), std::to_string(game->port));

    CountChanges({3, 4, 5});
    ASSERT_TRUE(RunUntil([&] { return Listed("players") == "5"; }));
    // Each change is logged as it is announced, so this line appears even if the count 4 is
    // skipped on the way to the service.
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Try update to new count 4"));
    // Extra frames after the first success would reveal an older count that arrives late and
    // overwrites the 5.
    RunFor(0.5);
    EXPECT_EQ(Listed("players"), "5");
    EXPECT_EQ(server->serverLobby->Item("Players", ""), "5");

    // The delete request has to outlive the component that asked for it. The world keeps stepping
    // afterwards, and those frames carry the request to the service.
    world->Destroy(&server->gameObject());
    ASSERT_TRUE(RunUntil([&] { return lobby->Servers().empty(); }));
}

TEST_F(LobbyServerTest, HeartbeatKeepsTheLobbyAndALostLobbyIsRegisteredAgain) {
    server->StartLobby(Record());
    ASSERT_TRUE(Registered());
    const std::string first = server->serverLobby->Id;
    ASSERT_TRUE(PollUntil([&] { return Listed("id") == first; }, std::chrono::seconds(5)));

    // 20 s of silence on the service's clock, then the 15 s heartbeat, then 20 s more.
    ASSERT_TRUE(lobby->AdvanceClock(20));
    // Two clocks are involved: frames move the game's heartbeat timer, AdvanceClock moves the
    // service's idea of time. 15.05 s is 903 frames, three past the 15 s mark, so rounding in the
    // summed frame times cannot hold the heartbeat back.
    RunFor(15.05);
    RunFor(0.5);  // the ping reaches the service
    ASSERT_TRUE(lobby->AdvanceClock(20));
    // The service's clock is now 40 s past the registration but about 20 s past the heartbeat. The
    // unchanged id shows that the lobby was kept, not replaced.
    EXPECT_EQ(Listed("id"), first);

    // The service forgets the lobby: the next heartbeat is refused and the server registers again.
    ASSERT_TRUE(lobby->AdvanceClock(31));
    EXPECT_TRUE(lobby->Servers().empty());
    RunFor(15.05);
    // The presence check comes first because the lobby may be empty between losing the old one and
    // gaining the new one. The changed id proves a fresh registration.
    ASSERT_TRUE(RunUntil([&] { return server->serverLobby && server->serverLobby->Id != first; }));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Lobby heartbeat failed"));
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Registering the lobby again"));
    ASSERT_TRUE(PollUntil([&] { return Listed("id") == server->serverLobby->Id; }, std::chrono::seconds(5)));
}

TEST_F(LobbyServerTest, AFailedRegistrationIsLoggedCountsAreIgnoredAndItIsTriedAgain) {
    const std::string url = lobby->url();
    LobbyServiceClient::Get().Configure({});
    // Without a service address the attempt ends inside this call, so the message is there before
    // any frame has run. The component keeps the record and tries again later.
    server->StartLobby(Record());
    EXPECT_TRUE(log->Contains(LogLevel::Info, "The lobby service address is not set"));

    PortHolder closed(false);
    LobbyServiceClient::Get().Configure({"http://127.0.0.1:" + std::to_string(closed.port), "", 2.0});
    // The retry runs on game time: 10.05 s is 603 frames, just beyond a ten second wait. This
    // attempt has an address but nobody answers there, so it fails at the sign-in.
    RunFor(10.05);
    ASSERT_TRUE(RunUntil([&] { return log->Contains(LogLevel::Info, kNotSignedInError); }));
    // There is no lobby to update, so nothing can be sent, but the manager remembers the 1 for the
    // next registration.
    CountChanges({1});
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Try update to new count 1"));
    EXPECT_FALSE(server->serverLobby);

    LobbyServiceClient::Get().Configure({url, "", 2.0});
    RunFor(10.05);
    ASSERT_TRUE(Registered());
    EXPECT_EQ(server->serverLobby->Item("Players", ""), "1");  // the count at registration
}

// A slow service shows the order of updates: one in flight, then only the newest count.
TEST_F(LobbyServerTest, CountUpdatesWaitForTheOneInFlightAndSendOnlyTheNewest) {
    TestHttpServer fake;
    ASSERT_TRUE(fake.ok());
    fake.Route("/auth/anonymous", Reply(200, R"({"playerId":"p1","token":"t1"})", "application/json"));
    fake.Route("/lobbies", Reply(201, R"({"id":"l1","name":"EU-1","data":{}})", "application/json"));
    fake.Route("/lobbies/l1/heartbeat", Reply(204, ""));
    // The 300 ms delay keeps an update open long enough for further counts to arrive meanwhile.
    fake.Route("/lobbies/l1", Reply(200, R"({"id":"l1","name":"EU-1","data":{}})", "application/json", 300));
    LobbyServiceClient::Get().Configure({fake.Url(""), "", 5.0});
    server->StartLobby(Record());
    ASSERT_TRUE(Registered());

    CountChanges({1});
    // Three frames start the update for 1 before the next counts come. Without them all four
    // changes could fall into one update.
    RunFor(0.05);
    CountChanges({2, 3, 4});
    // Sign-in, registration and heartbeat requests reach the same fake service, so updates are
    // picked out by their method.
    auto puts = [&] {
        std::vector<json> bodies;
        for (auto& r : fake.Requests())
            if (r.method == "PUT") bodies.push_back(json::parse(r.body));
        return bodies;
    };
    ASSERT_TRUE(RunUntil([&] { return puts().size() == 2 && fake.Busy() == 0; }));
    // Two updates have arrived and nothing is open. Half a second more would show a third one, for
    // instance a late send of 2 or 3.
    RunFor(0.5);
    auto sent = puts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["data"]["Players"]["value"], "1");
    // The counts 2 and 3 were replaced while the first update was open, so the second one carries
    // 4 directly.
    EXPECT_EQ(sent[1]["data"]["Players"]["value"], "4");
    EXPECT_EQ(sent[1]["data"]["Players"]["index"], "N1");
}

}  // namespace
}  // namespace brisko::test
