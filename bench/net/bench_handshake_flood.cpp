// An honest player joining a game server while 32 stalled sockets from each of 16 loopback
// addresses (127.0.0.2..17) hold handshakes open, each opened again as soon as the server
// drops it; half of them send half an upgrade request first. Prints:
//   server_join_ms_no_flood: X                     (median join, connect to own player)
//   server_join_ms_under_handshake_flood: Y        (median join during the flood)
//   server_join_ms_under_handshake_flood_max: Z    (slowest of the joins)
//   server_joins_refused_under_handshake_flood: N  (joins that did not get in)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"

using namespace brisko;

namespace {

using Clock = std::chrono::steady_clock;

class Silent : public ILogger {
public:
    void Write(LogLevel, std::string_view) override {}
};

struct Flood {
    struct Socket {
        std::string from;
        int fd = -1;
        bool half = false, sent = false;
    };
    Flood(uint16_t port, int addresses, int perAddress) : port(port) {
        for (int a = 0; a < addresses; ++a)
            for (int i = 0; i < perAddress; ++i) sockets.push_back({"127.0.0." + std::to_string(a + 2), -1, i % 2 == 0, false});
        for (auto& s : sockets) Open(s);
    }
    ~Flood() {
        for (auto& s : sockets)
            if (s.fd >= 0) ::close(s.fd);
    }
    void Open(Socket& s) {
        s.sent = false;
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0) return;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, s.from.c_str(), &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            ::close(s.fd);
            s.fd = -1;
        }
    }
    void Renew() {
        for (auto& s : sockets) {
            if (s.fd < 0) {
                Open(s);
                continue;
            }
            pollfd p{s.fd, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) continue;
            char byte;
            if ((p.revents & (POLLHUP | POLLERR)) || ((p.revents & POLLIN) && ::recv(s.fd, &byte, 1, MSG_DONTWAIT) <= 0)) {
                ::close(s.fd);
                Open(s);
            } else if ((p.revents & POLLOUT) && s.half && !s.sent) {
                static const char half[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n";
                s.sent = ::send(s.fd, half, sizeof half - 1, MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
            }
        }
    }
    uint16_t port;
    std::vector<Socket> sockets;
};

struct Node {
    World world;
    NetworkManager* mgr = nullptr;
    Node() {
        mgr = world.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
        mgr->networkAddress = mgr->serverBindAddress = "127.0.0.1";
        mgr->port = 0;
        mgr->playerTemplate.name = "Player";
        mgr->RegisterSpawnHandler("Player", [](World& w) {
            auto* p = w.CreateGameObject("Player");
            p->AddComponent<NetworkIdentity>();
            return p;
        });
    }
    bool HasOwnPlayer() {
        for (auto* id : world.FindObjectsOfType<NetworkIdentity>())
            if (id->isLocalPlayer()) return true;
        return false;
    }
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Joins one player after another; each join's milliseconds, or a negative number when it did not get in.
std::vector<double> Joins(Node& server, Flood* flood, int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        Node client;
        client.mgr->port = server.mgr->ServerPort();
        const auto start = Clock::now();
        client.mgr->StartClient();
        bool joined = false;
        while (Clock::now() - start < std::chrono::seconds(10)) {
            server.world.Frame(1.0 / 60.0);
            if (flood) flood->Renew();
            client.world.Frame(1.0 / 60.0);
            if ((joined = client.HasOwnPlayer())) break;
            if (!client.mgr->isClient()) break;
        }
        ms.push_back(joined ? std::chrono::duration<double, std::milli>(Clock::now() - start).count() : -1);
        client.mgr->StopClient();
        for (int f = 0; f < 5; ++f) server.world.Frame(1.0 / 60.0), client.world.Frame(1.0 / 60.0);
    }
    return ms;
}

}  // namespace

int main() {
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        setrlimit(RLIMIT_NOFILE, &l);
    }
    auto silent = std::make_shared<Silent>();
    Log::SetLogger(silent);
    TransportLog::SetLogger(silent);
    Node server;
    server.mgr->StartServer();
    const auto quiet = Joins(server, nullptr, 20);
    std::vector<double> flooded;
    {
        Flood flood(server.mgr->ServerPort(), 16, 32);
        for (int i = 0; i < 50; ++i) server.world.Frame(1.0 / 60.0), flood.Renew();
        flooded = Joins(server, &flood, 20);
    }
    std::vector<double> in;
    for (double m : flooded)
        if (m >= 0) in.push_back(m);
    std::printf("server_join_ms_no_flood: %.2f\n", Median(quiet));
    std::printf("server_join_ms_under_handshake_flood: %.2f\n", Median(in));
    std::printf("server_join_ms_under_handshake_flood_max: %.2f\n", in.empty() ? 0.0 : *std::max_element(in.begin(), in.end()));
    std::printf("server_joins_refused_under_handshake_flood: %zu\n", flooded.size() - in.size());
    return 0;
}
