// Load on a real brisko-lobby over loopback: requests per second for the lobby query, the
// heartbeat and the directory, and the service's memory holding 1,000 lobbies.
//   bench_lobby [threads=4] [seconds=2] [lobbies=1000]
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/LobbyProcess.h"

using brisko::test::LobbyProcess;
using brisko::test::PollUntil;
using brisko::test::PortHolder;
using nlohmann::json;

namespace {

// Starts a lobby service as a separate process, fills it with lobbies and reports its memory, its
// request rates and the size of its documents. Memory is read before the first sign-in and again
// once the directory lists the lobbies, ahead of the load. Rate then runs the query, heartbeat and
// directory calls one after another. Its threads share the players without a lock, which works
// because nothing changes them once the load begins.
long RssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    // Also reached when the status file cannot be opened, for instance because the process has
    // gone.
    return -1;
}

// One signed-in account and the ids of the lobbies it created; the heartbeat run needs both
// together.
struct Player {
    std::string token;
    std::vector<std::string> lobbies;
};

/// Requests per second of `call` from `threads` keep-alive clients for `seconds`.
template <class Call>
double Rate(int port, int threads, double seconds, Call call) {
    std::atomic<long> ok{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const auto t0 = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);  // headers and body leave at once, as the game's client sends them
            client.set_read_timeout(5);
            for (long i = 0; !stop; ++i) (call(client, t, i) ? ok : failed)++;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));  // the measuring window itself
    stop = true;
    for (auto& w : workers) w.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (failed) std::printf("  (%ld failed requests)\n", failed.load());
    return static_cast<double>(ok) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 4;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    const int lobbyCount = argc > 3 ? std::atoi(argv[3]) : 1000;
    const auto dir = std::filesystem::temp_directory_path() / ("brisko-bench-lobby-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);

    // The game port every lobby names: accepts and closes at once, as a busy server would.
    PortHolder game(true);
    std::atomic<bool> done{false};
    std::thread acceptor([&] {
        pollfd p{game.fd(), POLLIN, 0};
        while (!done) {
            if (::poll(&p, 1, 50) > 0) {
                int c = ::accept(game.fd(), nullptr, nullptr);
                if (c >= 0) ::close(c);
            }
        }
    });
    long before = 0, after = 0;
    {
        LobbyProcess lobby(dir / "data", {"--rate", "0", "--lobbies-per-player", "100000", "--max-players", "100000"});
        if (!lobby.ok()) {
            std::cerr << "brisko-lobby did not start\n" << lobby.process().Output();
            return 1;
        }
        before = RssKiB(lobby.process().pid());

        // 10 lobbies per player, each a registered server with the usual items.
        std::vector<Player> players(static_cast<size_t>((lobbyCount + 9) / 10));
        for (auto& p : players) p.token = lobby.SignIn().second;
        const auto createStart = std::chrono::steady_clock::now();
        for (int i = 0; i < lobbyCount; ++i) {
            auto& p = players[static_cast<size_t>(i / 10)];
            json data = {{"Name", {{"value", "server-" + std::to_string(i)}, {"index", "S1"}}},
                         {"Address", {{"value", "127.0.0.1"}, {"index", "S2"}}},
                         {"Port", {{"value", std::to_string(game.port)}, {"index", "S3"}}},
                         {"Players", {{"value", std::to_string(i % 50)}, {"index", "N1"}}}};
            json body = {{"name", "server-" + std::to_string(i)}, {"maxPlayers", 100}, {"data", data},
                         {"player", {{"data", {{"Type", {{"value", "server"}, {"visibility", "private"}}}}}}}};
            auto a = lobby.Call("POST", "/lobbies", body.dump(), p.token);
            if (a.status != 201) {
                std::cerr << "create failed: " << a.status << " " << a.text << "\n";
                return 1;
            }
            p.lobbies.push_back(a.body["id"]);
        }
        const double createSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - createStart).count();
        if (!PollUntil([&] { return lobby.Servers().size() == static_cast<size_t>(lobbyCount); }, std::chrono::seconds(60)))
            std::cerr << "not every lobby was reached\n";
        std::printf("created %d lobbies in %.2f s (one connection per request): lobby_writes_per_second create=%.0f (sqlite, synced)\n",
                    lobbyCount, createSeconds, lobbyCount / createSeconds);
        after = RssKiB(lobby.process().pid());
        std::error_code ec;
        const auto wal = std::filesystem::file_size(dir / "data" / "lobby-state.sqlite-wal", ec);
        const auto stateBytes = std::filesystem::file_size(dir / "data" / "lobby-state.sqlite") + (ec ? 0 : wal);
        const auto directoryBytes = lobby.Call("GET", "/servers").text.size();

        const std::string queryBody = R"({"count":10})";
        double query = Rate(lobby.port, threads, seconds, [&](httplib::Client& c, int t, long) {
            httplib::Headers h{{"Authorization", "Bearer " + players[static_cast<size_t>(t) % players.size()].token}};
            auto r = c.Post("/lobbies/query", h, queryBody, "application/json");
            return r && r->status == 200;
        });
        double heartbeat = Rate(lobby.port, threads, seconds, [&](httplib::Client& c, int t, long i) {
            auto& p = players[static_cast<size_t>(t) % players.size()];
            httplib::Headers h{{"Authorization", "Bearer " + p.token}};
            auto r = c.Post(("/lobbies/" + p.lobbies[static_cast<size_t>(i) % p.lobbies.size()] + "/heartbeat").c_str(), h, "",
                            "application/json");
            return r && r->status == 204;
        });
        double directory = Rate(lobby.port, threads, seconds, [&](httplib::Client& c, int, long) {
            auto r = c.Get("/servers");
            return r && r->status == 200;
        });

        std::printf("lobby_requests_per_second query=%.0f heartbeat=%.0f directory=%.0f (%d clients, keep-alive, %d lobbies)\n",
                    query, heartbeat, directory, threads, lobbyCount);
        std::printf("lobby_memory_kib empty=%ld with_%d_lobbies=%ld per_lobby_bytes=%.0f\n", before, lobbyCount, after,
                    (after - before) * 1024.0 / lobbyCount);
        std::printf("lobby_state_file_bytes=%zu directory_document_bytes=%zu\n", static_cast<size_t>(stateBytes),
                    directoryBytes);
        lobby.process().Signal(SIGTERM);
        lobby.process().WaitExit();
    }
    done = true;
    acceptor.join();
    std::filesystem::remove_all(dir);
    return 0;
}
