// The stack as separate programs on loopback: brisko-lobby, dedicated servers that
// register in it, and clients that find them through its directory.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "RunBrisko.h"
#include "support/LobbyProcess.h"

namespace brisko::e2e {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::LobbyProcess;
using test::PollUntil;

/// A dedicated server registered in the lobby; it knows the port it listens on.
struct Server {
    // Held by pointer because the process can be started only after the constructor has made the
    // folder and the argument list.
    std::unique_ptr<ChildProcess> process;
    // Stays 0 when the server did not announce a port in time, so tests assert that it is above 0
    // before using it.
    int port = 0;

    Server(const std::filesystem::path& dir, const std::string& lobbyUrl, const std::string& name,
           std::vector<std::string> extra = {}) {
        std::filesystem::create_directories(dir);
        // Port 0 lets the system choose a free port, so several servers can run side by side. The
        // real number is then read from the log. The 120 seconds bound the server's life should
        // nothing stop it earlier.
        std::vector<std::string> args{"--server", "--port", "0", "--lobby", lobbyUrl, "--public-address", "127.0.0.1",
                                      "--name", name, "--seconds", "120"};
        args.insert(args.end(), extra.begin(), extra.end());
        process = std::make_unique<ChildProcess>(BriskoPath(), args, dir / "server.log",
                                                 std::vector<std::pair<std::string, std::string>>{{"BRISKO_DATA_DIR", dir.string()}});
        if (process->WaitForOutput("listening on", 30s)) {
            std::smatch m;
            std::string out = process->Output();
            // The address may be anything without a space or colon; the digits after the colon are
            // the port.
            if (std::regex_search(out, m, std::regex(R"(listening on [^ ]+:(\d+))"))) port = std::stoi(m[1]);
        }
    }
};

/// The listed record of the server on `port`, or null.
nlohmann::json Listing(const LobbyProcess& lobby, int port) {
    // The list is fetched anew on each call, which is what lets callers poll this function. Ports
    // are strings in the records, hence the conversion.
    for (auto& s : lobby.Servers())
        if (s.value("port", "") == std::to_string(port)) return s;
    return nullptr;
}

// Starts a headless client that joins hostPort and leaves by itself after the given seconds. It
// gets its own data folder, so clients share no save.
std::unique_ptr<ChildProcess> Client(const std::filesystem::path& dir, const std::string& hostPort, double seconds) {
    std::filesystem::create_directories(dir);
    return std::make_unique<ChildProcess>(
        BriskoPath(), std::vector<std::string>{"--headless", "--connect", hostPort, "--seconds", std::to_string(seconds)},
        dir / "client.log", std::vector<std::pair<std::string, std::string>>{{"BRISKO_DATA_DIR", dir.string()}});
}

TEST(LobbyRun, AServerRegistersCountsItsPlayerAndDeletesItsLobbyOnStop) {
    TempFolder folder("lobby-run");
    LobbyProcess lobby(folder.path / "lobby", {"--rate", "0"});  // the test polls often
    ASSERT_TRUE(lobby.ok()) << lobby.process().Output();
    Server server(folder.path / "server", lobby.url(), "Test server");
    ASSERT_GT(server.port, 0) << server.process->Output();

    // Listening and being listed are separate steps, so the test waits for the record instead of
    // expecting it at once.
    ASSERT_TRUE(PollUntil([&] { return !Listing(lobby, server.port).is_null(); }, 20s)) << server.process->Output();
    auto listed = Listing(lobby, server.port);
    EXPECT_EQ(listed["name"], "Test server");
    EXPECT_EQ(listed["addr"], "127.0.0.1");
    EXPECT_EQ(listed["players"], "0");

    // Six seconds leave time to see the count at 1, after which the client ends by itself and the
    // count must return to 0.
    auto client = Client(folder.path / "client", "127.0.0.1:" + std::to_string(server.port), 6);
    EXPECT_TRUE(PollUntil([&] { return Listing(lobby, server.port).value("players", "") == "1"; }, 30s))
        << server.process->Output() << client->Output();
    EXPECT_EQ(client->WaitExit(30s), 0) << client->Output();
    EXPECT_TRUE(PollUntil([&] { return Listing(lobby, server.port).value("players", "") == "0"; }, 20s))
        << server.process->Output();
    // The report link's token never reaches a log in the clear.
    EXPECT_EQ(server.process->Output().find("token="), std::string::npos);

    server.process->Signal(SIGTERM);
    // Waiting for the exit first makes the checks below sound: the log is complete, and the lobby
    // must already be gone from the list when the server has ended.
    EXPECT_EQ(server.process->WaitExit(20s), 0) << server.process->Output();
    EXPECT_NE(server.process->Output().find("Create new lobby Test server ("), std::string::npos);
    EXPECT_NE(server.process->Output().find("Lobby deleted"), std::string::npos) << server.process->Output();
    EXPECT_TRUE(lobby.Servers().empty());
}

TEST(LobbyRun, AKilledServerDropsOutOfTheListThirtySecondsAfterItsLastHeartbeat) {
    TempFolder folder("lobby-kill");
    LobbyProcess lobby(folder.path / "lobby", {"--rate", "0"});  // the test polls often
    ASSERT_TRUE(lobby.ok());
    Server server(folder.path / "server", lobby.url(), "Doomed");
    ASSERT_GT(server.port, 0) << server.process->Output();
    ASSERT_TRUE(PollUntil([&] { return !Listing(lobby, server.port).is_null(); }, 20s)) << server.process->Output();

    server.process->Kill();  // SIGKILL: no goodbye to the lobby
    // The lobby's clock is moved instead of waiting. At 29 s the silent server is still within its
    // thirty seconds; 2 more make 31, and it must be gone.
    ASSERT_TRUE(lobby.AdvanceClock(29));
    EXPECT_FALSE(Listing(lobby, server.port).is_null());
    ASSERT_TRUE(lobby.AdvanceClock(2));
    EXPECT_TRUE(lobby.Servers().empty());
}

TEST(LobbyRun, ClientsSpreadOverAFleetThroughTheDirectory) {
    TempFolder folder("lobby-fleet");
    LobbyProcess lobby(folder.path / "lobby", {"--rate", "0"});  // the test polls often
    ASSERT_TRUE(lobby.ok());
    std::vector<std::unique_ptr<Server>> fleet;
    for (int i = 0; i < 3; ++i) {
        fleet.push_back(std::make_unique<Server>(folder.path / ("server" + std::to_string(i)), lobby.url(),
                                                 "Fleet " + std::to_string(i)));
        ASSERT_GT(fleet.back()->port, 0) << fleet.back()->process->Output();
    }
    // All three must be listed before the first client chooses, or the directory would offer fewer
    // servers than the loop below expects.
    ASSERT_TRUE(PollUntil([&] { return lobby.Servers().size() == 3; }, 30s));

    // Each client joins the first server of the emptiest-first directory, as the menu does,
    // once the last one is counted there.
    std::vector<std::unique_ptr<ChildProcess>> clients;
    // Ids of the servers chosen; a set, so a server picked twice leaves fewer than three entries.
    std::set<std::string> joined;
    for (int i = 0; i < 3; ++i) {
        auto directory = lobby.Call("GET", "/servers?order=players").body;
        ASSERT_EQ(directory.size(), 3u);
        const auto& first = directory[0];
        EXPECT_EQ(first["players"], "0") << directory;
        joined.insert(first["id"].get<std::string>());
        // The 25 seconds keep a client connected while the later ones choose, so its server goes
        // on counting as occupied.
        clients.push_back(Client(folder.path / ("client" + std::to_string(i)),
                                 first["addr"].get<std::string>() + ":" + first["port"].get<std::string>(), 25));
        const std::string id = first["id"];
        // Without this wait the next round could still read 0 players for the server just joined
        // and pick it again. With it, the counts go 0,0,0 then 1,0,0 then 1,1,0, and each round
        // finds an empty server first.
        ASSERT_TRUE(PollUntil([&] {
            for (auto& s : lobby.Servers())
                if (s["id"] == id) return s["players"] == "1";
            return false;
        }, 30s)) << clients.back()->Output();
    }
    EXPECT_EQ(joined.size(), 3u);
    for (auto& s : lobby.Servers()) EXPECT_EQ(s["players"], "1") << s;

    // All are signalled before any is waited for, so they shut down at the same time. Clients go
    // first, so the servers stop after their players have left.
    for (auto& c : clients) c->Signal(SIGTERM);
    for (auto& c : clients) c->WaitExit(20s);
    for (auto& s : fleet) s->process->Signal(SIGTERM);
    for (auto& s : fleet) EXPECT_EQ(s->process->WaitExit(20s), 0) << s->process->Output();
    EXPECT_TRUE(lobby.Servers().empty());
}

}  // namespace
}  // namespace brisko::e2e

namespace brisko::e2e {
namespace {

// Picks a port number for a program that must be told its port beforehand.
int FreePort() {
    test::PortHolder holder(false);
    return holder.port;  // closed again at once: free for the program that binds it next
}

TEST(StackRun, OneCommandStartsTheStackAndCtrlCEndsItWithTheLobbyGone) {
    TempFolder folder("stack");
    const int lobbyPort = FreePort(), serverPort = FreePort();
    const std::string build = std::filesystem::path(BriskoPath()).parent_path().parent_path().parent_path().string();
    ChildProcess stack(std::string(BRISKO_SOURCE_DIR) + "/scripts/stack.sh", {build, "--headless", "--seconds", "60"},
                       folder.path / "stack.log",
                       {{"BRISKO_STACK_LOBBY_PORT", std::to_string(lobbyPort)},
                        {"BRISKO_STACK_SERVER_PORT", std::to_string(serverPort)},
                        {"BRISKO_STACK_DIR", (folder.path / "stack").string()},
                        {"BRISKO_DATA_DIR", (folder.path / "client").string()}},
                       /*ownGroup=*/true);
    // However the test ends, the stack stops as Ctrl-C stops it: killed outright, the script
    // would leave the lobby and the server running on their own.
    struct StopStack {
        ChildProcess& stack;
        ~StopStack() {
            if (!stack.running()) return;
            stack.SignalGroup(SIGINT);
            stack.WaitExit(30s);
        }
    } stopStack{stack};
    ASSERT_TRUE(stack.WaitForOutput("registered", 60s)) << stack.Output();

    httplib::Client client("127.0.0.1", lobbyPort);
    auto servers = client.Get("/servers");
    ASSERT_TRUE(servers);
    auto list = nlohmann::json::parse(servers->body, nullptr, false);
    ASSERT_TRUE(list.is_array() && list.size() == 1u) << servers->body;
    EXPECT_EQ(list[0]["port"], std::to_string(serverPort));

    stack.SignalGroup(SIGINT);  // the terminal's Ctrl-C: the script and the game
    EXPECT_NE(stack.WaitExit(30s), -1) << stack.Output();
    EXPECT_NE(ReadText(folder.path / "stack" / "server.log").find("Lobby deleted"), std::string::npos)
        << ReadText(folder.path / "stack" / "server.log");
    const std::string lobbyLog = ReadText(folder.path / "stack" / "lobby.log");
    EXPECT_NE(lobbyLog.find("brisko-lobby stopping"), std::string::npos) << lobbyLog;
    EXPECT_FALSE(client.Get("/health"));  // nothing listens any more
    // The stored state holds no lobby: the lobby started again on it counts none.
    LobbyProcess again(folder.path / "stack" / "lobby");
    ASSERT_TRUE(again.ok()) << again.process().Output();
    EXPECT_EQ(again.Call("GET", "/health").body.value("lobbies", -1), 0);
}

}  // namespace
}  // namespace brisko::e2e
