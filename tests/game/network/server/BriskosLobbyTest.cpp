// The client's lobby list and the server's own record, against a real lobby service.
#include "game/network/server/BriskosLobby.h"

#include <fstream>

#include "engine/net/NetworkManager.h"
#include "game/network/server/ServerDisabler.h"
#include "engine/http/TestHttpServer.h"
#include "server/LobbyTestWorld.h"

namespace brisko::test {
namespace {

using nlohmann::json;

// Builds the body for registering a server directly with the service, without the game's own
// server component. Item values are strings, so the port number is turned into text, and no id is
// sent because the service assigns it.
std::string RegisterBody(const std::string& name, uint16_t port, const char* players) {
    json data = {{"Name", {{"value", name}, {"index", "S1"}}},
                 {"Address", {{"value", "127.0.0.1"}, {"index", "S2"}}},
                 {"Port", {{"value", std::to_string(port)}, {"index", "S3"}}},
                 {"Players", {{"value", players}, {"index", "N1"}}}};
    return json{{"name", name}, {"maxPlayers", 100}, {"data", data}}.dump();
}

// Puts the lobby component and a network manager on one object, so that a test can see what
// connecting does to the manager. List results and sign-in failures arrive through events and are
// collected here, because a refresh returns before its answer is there.
class BriskosLobbyTest : public LobbyWorldTest {
protected:
    BriskosLobby* MakeLobby() {
        auto* go = world->CreateGameObject("lobby");
        manager = go->AddComponent<NetworkManager>();
        auto* l = go->AddComponent<BriskosLobby>();
        l->OnListLobbiesLoaded.AddListener([this](std::vector<GameServerData> list) { loaded.push_back(list); });
        l->OnAuthenticationFailed.AddListener([this] { ++authFailures; });
        return l;
    }
    NetworkManager* manager = nullptr;
    std::vector<std::vector<GameServerData>> loaded;
    int authFailures = 0;
};

TEST_F(BriskosLobbyTest, ListsTheRegisteredServersWithTheirPortsAndConnects) {
    // Both servers have the same address, so the two ports are what shows that a record kept its
    // own data.
    PortHolder a(true), b(true);
    auto [id, token] = lobby->SignIn();
    ASSERT_EQ(lobby->Call("POST", "/lobbies", RegisterBody("Alpha", a.port, "2"), token).status, 201);
    ASSERT_EQ(lobby->Call("POST", "/lobbies", RegisterBody("Beta", b.port, "0"), token).status, 201);
    // The service's own listing is awaited first. Otherwise the refresh could run before both
    // servers are visible and deliver a shorter list.
    ASSERT_TRUE(PollUntil([&] { return lobby->Servers().size() == 2; }, std::chrono::seconds(5)));

    auto* l = MakeLobby();
    EXPECT_FALSE(l->HasLobbies());
    // The call only starts the work: the sign-in and the query need frames to finish, which
    // RunUntil supplies.
    l->RefreshLobbyListAsync();
    ASSERT_TRUE(RunUntil([&] { return !loaded.empty(); }));
    ASSERT_EQ(loaded[0].size(), 2u);
    EXPECT_EQ(loaded[0][0].Name, "Alpha");
    EXPECT_EQ(loaded[0][0].Address, "127.0.0.1");
    EXPECT_EQ(loaded[0][0].GetPort(), a.port);
    EXPECT_EQ(loaded[0][0].Players, "2");
    EXPECT_FALSE(loaded[0][0].Id.empty());
    EXPECT_EQ(loaded[0][1].Name, "Beta");
    EXPECT_TRUE(l->HasLobbies());
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Trying to log in a player ..."));
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Player signed in as " + LobbyServiceClient::Get().PlayerId()));
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Found lobbies:\n[{\"id\":"));

    // A second refresh signs in no more.
    l->RefreshLobbyListAsync();
    ASSERT_TRUE(RunUntil([&] { return loaded.size() == 2; }));
    size_t tries = 0;
    // The comparison adds 0 or 1 per log entry, so this counts exact matches. A total of 1 after
    // two refreshes means the first sign-in was reused.
    for (const auto& e : log->Entries()) tries += e.text == "Trying to log in a player ...";
    EXPECT_EQ(tries, 1u);

    // Connecting sets address and port and starts the client within the call, so the checks below
    // need no frames in between. The client counts as started before any server has answered.
    l->ConnectToServer(loaded[0][1]);
    EXPECT_TRUE(log->Contains(LogLevel::Info, "Start Connect to server 127.0.0.1. Id is " + loaded[0][1].Id));
    EXPECT_EQ(manager->networkAddress, "127.0.0.1");
    EXPECT_EQ(manager->port, b.port);
    EXPECT_TRUE(manager->isClient());
    manager->StopClient();
}

TEST_F(BriskosLobbyTest, AnUnreachableServiceFailsTheSignInAndAnEmptyAnswerChangesNothing) {
    PortHolder closed(false);
    LobbyServiceClient::Get().Configure({"http://127.0.0.1:" + std::to_string(closed.port), "", 2.0});
    auto* l = MakeLobby();
    l->RefreshLobbyListAsync();
    // With nothing answering at the configured address, the failure is reported through the event
    // rather than by the refresh call itself.
    ASSERT_TRUE(RunUntil([&] { return authFailures == 1; }));
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Player was not signed in successfully; unable to continue without a logged in player"));

    LobbyServiceClient::Get().Configure({lobby->url(), "", 2.0});
    // One blank record serves as a marker. The real service has no servers registered, so if its
    // empty answer replaced the list, the size checked below would be 0 instead of 1.
    l->Lobbies = std::vector<GameServerData>{GameServerData{}};
    l->RefreshLobbyListAsync();
    ASSERT_TRUE(RunUntil([&] { return log->Contains("Player signed in as"); }));
    // An empty answer raises no event that could be awaited. The sign-in message comes before the
    // list query, so another 0.5 s, 30 frames, gives that answer time to arrive before the test
    // checks that nothing changed.
    RunFor(0.5);
    EXPECT_TRUE(loaded.empty());
    EXPECT_EQ(l->Lobbies->size(), 1u);
}

TEST_F(BriskosLobbyTest, MissingItemsListAsUnknownAddressAndCount) {
    TestHttpServer fake;
    // Fixed replies allow a record without any data items, which a normal registration through
    // RegisterBody would not produce. The second record has them all and shows that the
    // substitutes are used per record.
    fake.Route("/auth/anonymous", Reply(200, R"({"playerId":"p1","token":"t1"})", "application/json"));
    fake.Route("/lobbies/query",
               Reply(200, R"({"results":[{"id":"aa","name":"Bare","data":{}},
                                         {"id":"bb","name":"Full","data":{"Address":{"value":"10.1.1.1"},"Players":{"value":"5"},"Port":{"value":"9100"}}}]})",
                     "application/json"));
    ASSERT_TRUE(fake.ok());
    LobbyServiceClient::Get().Configure({fake.Url(""), "", 2.0});
    auto* l = MakeLobby();
    l->RefreshLobbyListAsync();
    ASSERT_TRUE(RunUntil([&] { return !loaded.empty(); }));
    ASSERT_EQ(loaded[0].size(), 2u);
    EXPECT_EQ(loaded[0][0].Address, "--");
    EXPECT_EQ(loaded[0][0].Players, "-1");
    // A missing port gives the game's default number, the same result GetPort() has for an empty
    // port text.
    EXPECT_EQ(loaded[0][0].GetPort(), 7777);
    EXPECT_EQ(loaded[0][1].Address, "10.1.1.1");
    EXPECT_EQ(loaded[0][1].Players, "5");
    EXPECT_EQ(loaded[0][1].Port, "9100");
}

TEST_F(LobbyWorldTest, ServerRecordFromConfigFile) {
    auto* disabler = world->CreateGameObject("server")->AddComponent<ServerDisabler>();
    // The base fixture points BRISKO_DATA_DIR at this test's own folder, so a configuration on the
    // machine cannot leak in. A missing file gives a default record.
    EXPECT_EQ(disabler->LoadDefaults(), GameServerData{});  // no file

    const auto file = folder.path / "game" / "config.cfg";
    // Opening an output stream does not create directories, so without this the write below would
    // fail silently.
    std::filesystem::create_directories(file.parent_path());
    { std::ofstream(file) << R"({"name":"EU-1","addr":"eu1.example","port":"7800","players":"","id":""})"; }
    // The stream above was a temporary that closed at the end of its statement, so the whole text
    // is on disk before this read.
    auto record = disabler->LoadDefaults();
    EXPECT_EQ(record.Name, "EU-1");
    EXPECT_EQ(record.Address, "eu1.example");
    EXPECT_EQ(record.GetPort(), 7800);

    { std::ofstream(file) << R"({"name":5})"; }
    // One member of the wrong type rejects the whole record, and the values read earlier are not
    // kept: the file is read again on each call.
    EXPECT_EQ(disabler->LoadDefaults(), GameServerData{});
    EXPECT_TRUE(log->Contains(LogLevel::Error, "is not a server record"));
    // A file that cannot be used is left in place, so whoever runs the server can still correct
    // it.
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace brisko::test
