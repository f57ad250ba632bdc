// Networking costs. Prints, after Google Benchmark's table:
//   state_encode_decode_ns: X            (one player's changed state written and read back)
//   loopback_frame_us_8_clients: Y       (one frame of a server and 8 clients on loopback,
//                                         every player changing its state every frame)
//   loopback_bytes_per_client_frame: Z   (bytes the server sends each client per frame)
//   server_frame_us_per_client_50 / _200 (the server's frame alone, divided by its clients;
//                                         every client walking: its transform and state
//                                         change every frame)
//   bytes_per_client_second_16: B        (bytes the server sends each of 16 walking
//                                         clients a second)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include <cmath>
#include <map>

#include <sys/resource.h>

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransform.h"

using namespace brisko;

namespace {

// The benchmark bodies write these and main prints them after the run. Each stays 0 when its
// benchmark was not run, for instance because a filter left it out.
double g_stateNs = 0, g_frameUs = 0, g_bytesPerClientFrame = 0, g_bytesPerClientSecond = 0;
// Keyed by client count; the ordered map makes 50 print before 200.
std::map<int, double> g_serverUsPerClient;

// The frame benchmarks write only axis; grounded changes in the codec benchmark alone. username
// and blend keep their starting values, so they cost nothing beyond what an unchanged variable
// costs in a change state.
class BenchPlayer : public NetworkBehaviour {
public:
    // The benchmarks write to the player on its owning client, so the state has to travel up to
    // the server and from there to the others.
    BenchPlayer() { syncDirection = SyncDirection::ClientToServer; }
    SyncVar<std::string> username{this, "player"};
    SyncVar<Vector3> axis{this, Vector3{}};
    SyncVar<bool> grounded{this, true};
    SyncVar<float> blend{this, 0.0f};
};

// Measures the same round trip twice: the library's loop fills the table, and a fixed run
// afterwards gives the figure main prints. Both go from a to b through one reused writer, with no
// network in between.
void BM_StateEncodeDecode(benchmark::State& state) {
    World world;
    auto* a = world.CreateGameObject("A")->AddComponent<BenchPlayer>();
    auto* b = world.CreateGameObject("B")->AddComponent<BenchPlayer>();
    float x = 0;
    NetWriter w;
    for (auto _ : state) {
        x += 0.001f;
        // axis gets a new value on every pass, while grounded flips only when x crosses 0.5 or
        // wraps. A typical pass therefore carries one changed variable.
        a->axis = Vector3{x, 0, 1 - x};
        a->grounded = x < 0.5f;
        w.Clear();
        a->OnSerialize(w, false);
        // Without this the bits of earlier passes would stay set, and later passes would write
        // variables they had not changed.
        a->ClearDirtyBits();
        NetReader r(w.data());
        benchmark::DoNotOptimize(b->OnDeserialize(r, false));
        if (x > 1) x = 0;
    }
    // The whole loop is timed and divided by kRuns, so setting axis and clearing the writer are
    // part of the result. Whole numbers up to 200000 are exact in a float, so no two runs in a row
    // write the same axis.
    const auto start = std::chrono::steady_clock::now();
    constexpr int kRuns = 200000;
    for (int i = 0; i < kRuns; ++i) {
        a->axis = Vector3{static_cast<float>(i), 0, 1};
        w.Clear();
        a->OnSerialize(w, false);
        a->ClearDirtyBits();
        NetReader r(w.data());
        benchmark::DoNotOptimize(b->OnDeserialize(r, false));
    }
    g_stateNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRuns;
}
BENCHMARK(BM_StateEncodeDecode);

// One world with its own manager. The same type serves as server or client, depending on whether
// StartServer or StartClient is called on it.
struct Node {
    World world;
    NetworkManager* mgr = nullptr;
    explicit Node(bool walking = false) {
        mgr = world.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
        mgr->networkAddress = mgr->serverBindAddress = "127.0.0.1";
        // Port 0 lets the system pick a free one. Clients must replace it with the server's
        // ServerPort() before StartClient, which is why the server starts first.
        mgr->port = 0;
        mgr->playerTemplate.name = "Player";
        mgr->transportLimits.maxConnectionsPerAddress = 0;  // every client comes from loopback
        // Server and clients each build the player through this handler, so both sides must be
        // made with the same walking flag, or their objects would differ in components.
        mgr->RegisterSpawnHandler("Player", [walking](World& w) {
            auto* p = w.CreateGameObject("Player");
            p->AddComponent<NetworkIdentity>();
            p->AddComponent<BenchPlayer>();
            if (walking) p->AddComponent<NetworkTransform>()->syncDirection = SyncDirection::ClientToServer;
            return p;
        });
    }
    // Null until this client's own player has spawned. It searches the world on each call, so the
    // benchmarks keep the result instead of asking again every frame.
    BenchPlayer* Local() {
        for (auto* p : world.FindObjectsOfType<BenchPlayer>())
            if (p->isLocalPlayer()) return p;
        return nullptr;
    }
};

void BM_LoopbackFrame(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    auto logger = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logger);
    Node server;
    server.mgr->StartServer();
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < clients; ++i) {
        nodes.push_back(std::make_unique<Node>());
        nodes.back()->mgr->port = server.mgr->ServerPort();
        nodes.back()->mgr->StartClient();
    }
    // The server steps first, so what clients send during one call is handled in the next call at
    // the earliest.
    auto frame = [&] {
        server.world.Frame(1.0 / 60.0);
        for (auto& n : nodes) n->world.Frame(1.0 / 60.0);
    };
    // Everyone joined and sees everyone.
    for (int i = 0; i < 100000; ++i) {
        // Ready means that each client has its own player and a copy of everyone else's: with 8
        // clients, 8 players in each of 8 client worlds. The loop is bounded, so it also ends if
        // that state is not reached.
        bool ready = true;
        for (auto& n : nodes) ready = ready && n->Local() && n->world.FindObjectsOfType<BenchPlayer>().size() == nodes.size();
        if (ready) break;
        frame();
    }
    std::vector<BenchPlayer*> locals;
    for (auto& n : nodes) locals.push_back(n->Local());
    float x = 0;
    int frames = 0;
    // Read after joining, so connection and spawn traffic stays out of the per-frame figure.
    const uint64_t bytesBefore = server.mgr->ServerBytesSent();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        x += 0.01f;
        for (auto* p : locals)
            if (p) p->axis = Vector3{x, 0, 1};
        frame();
        ++frames;
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    // Only the run with 8 clients reaches the printed results; the run with 2 shows up in the
    // table alone. As an example, 96000 bytes over 100 frames and 8 clients give 120 bytes per
    // client and frame.
    if (clients == 8 && frames > 0) {
        g_frameUs = us / frames;
        g_bytesPerClientFrame = static_cast<double>(server.mgr->ServerBytesSent() - bytesBefore) / frames / clients;
    }
    TransportLog::SetLogger(previous);
}
BENCHMARK(BM_LoopbackFrame)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

// Many clients in one process: fewer descriptors than the default soft limit.
void RaiseDescriptorLimit() {
    rlimit l{};
    // A process may raise its soft limit up to the hard one without privileges. If either call
    // fails, the old limit simply stays in force.
    if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        setrlimit(RLIMIT_NOFILE, &l);
    }
}

// A server with walking clients: everyone joined and sees everyone, then frames go by.
struct WalkingCrowd {
    // The limit is raised before the first socket opens. The server gets the same walking flag as
    // the clients, so its players carry a NetworkTransform too.
    explicit WalkingCrowd(int clients) : server(true) {
        RaiseDescriptorLimit();
        server.mgr->StartServer();
        for (int i = 0; i < clients; ++i) {
            nodes.push_back(std::make_unique<Node>(true));
            nodes.back()->mgr->port = server.mgr->ServerPort();
            nodes.back()->mgr->StartClient();
        }
        for (int i = 0; i < 20000; ++i) {
            bool ready = true;
            for (auto& n : nodes) ready = ready && n->Local() && n->world.FindObjectsOfType<BenchPlayer>().size() == nodes.size();
            if (ready) break;
            ServerFrame();
            ClientFrames();
        }
        // Entries line up with nodes, and a client without a player leaves a null that Walk skips.
        for (auto& n : nodes) locals.push_back(n->Local());
    }
    /// Every client walks a circle of its own, then steps.
    void Walk() {
        // Time advances by the same 1/60 s that the frames use. The angle grows one radian a
        // second at radius 5, so each player moves at about 5 units a second; client i is i
        // radians ahead on the circle around the origin.
        t += 1.0 / 60.0;
        for (size_t i = 0; i < locals.size(); ++i) {
            if (!locals[i]) continue;
            const float a = static_cast<float>(t) + static_cast<float>(i);
            locals[i]->transform().SetPosition({std::cos(a) * 5, 0, std::sin(a) * 5});
            locals[i]->axis = Vector3{std::cos(a), 0, std::sin(a)};
        }
    }
    // Kept apart from ClientFrames so that the server's share can be timed alone.
    void ServerFrame() { server.world.Frame(1.0 / 60.0); }
    void ClientFrames() {
        for (auto& n : nodes) n->world.Frame(1.0 / 60.0);
    }
    // Declared before nodes, so the clients are destroyed first and the server last.
    Node server;
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<BenchPlayer*> locals;
    double t = 0;
};

void BM_ServerFramePerClient(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    auto logger = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logger);
    {
        // The inner scope destroys the crowd before the previous logger returns, so anything
        // logged during shutdown still goes to the capturing one.
        WalkingCrowd crowd(clients);
        double serverUs = 0;
        int frames = 0;
        for (auto _ : state) {
            crowd.Walk();
            crowd.ClientFrames();
            // Only the server's frame is inside this clock. The table's own time also covers the
            // walking and the client frames, so the counter below is the number to read.
            const auto start = std::chrono::steady_clock::now();
            crowd.ServerFrame();
            serverUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            ++frames;
        }
        // Divides by the requested client count: 600000 us over 300 frames and 200 clients give 10
        // us. The connected counter shows whether that many connections were really there.
        if (frames > 0) g_serverUsPerClient[clients] = serverUs / frames / clients;
        state.counters["server_us_per_client"] = frames > 0 ? serverUs / frames / clients : 0;
        state.counters["connected"] = static_cast<double>(crowd.server.mgr->Connections().size());
    }
    TransportLog::SetLogger(previous);
}
// A fixed iteration count spares the library its trial runs, each of which would have to join the
// whole crowd again.
BENCHMARK(BM_ServerFramePerClient)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_BytesPerClientSecond(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    auto logger = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logger);
    {
        WalkingCrowd crowd(clients);
        const uint64_t before = crowd.server.mgr->ServerBytesSent();
        int frames = 0;
        for (auto _ : state) {
            crowd.Walk();
            crowd.ClientFrames();
            crowd.ServerFrame();
            ++frames;
        }
        // Simulated seconds, not real ones: 600 frames count as 10 s however fast they ran. With
        // 16 clients, 1600000 bytes sent would give 10000 bytes per client and second.
        const double seconds = frames / 60.0;
        if (frames > 0)
            g_bytesPerClientSecond = static_cast<double>(crowd.server.mgr->ServerBytesSent() - before) / seconds / clients;
    }
    TransportLog::SetLogger(previous);
}
BENCHMARK(BM_BytesPerClientSecond)->Arg(16)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

// The callback holds the printing, since the results exist only once the benchmarks have run. The
// per-client lines appear only for crowd sizes that were measured.
int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("state_encode_decode_ns: %.1f\n", g_stateNs);
        std::printf("loopback_frame_us_8_clients: %.1f\n", g_frameUs);
        std::printf("loopback_bytes_per_client_frame: %.0f\n", g_bytesPerClientFrame);
        for (auto [clients, us] : g_serverUsPerClient) std::printf("server_frame_us_per_client_%d: %.1f\n", clients, us);
        std::printf("bytes_per_client_second_16: %.0f\n", g_bytesPerClientSecond);
    });
}
