// Networking costs. Prints, after Google Benchmark's table:
//   state_encode_decode_ns: X            (one player's changed state written and read back)
//   loopback_frame_us_8_clients: Y       (one frame of a server and 8 clients on loopback,
//                                         every player changing its state every frame)
//   loopback_bytes_per_client_frame: Z   (bytes the server sends each client per frame)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"

using namespace brisko;

namespace {

double g_stateNs = 0, g_frameUs = 0, g_bytesPerClientFrame = 0;

class BenchPlayer : public NetworkBehaviour {
public:
    BenchPlayer() { syncDirection = SyncDirection::ClientToServer; }
    SyncVar<std::string> username{this, "player"};
    SyncVar<Vector3> axis{this, Vector3{}};
    SyncVar<bool> grounded{this, true};
    SyncVar<float> blend{this, 0.0f};
};

void BM_StateEncodeDecode(benchmark::State& state) {
    World world;
    auto* a = world.CreateGameObject("A")->AddComponent<BenchPlayer>();
    auto* b = world.CreateGameObject("B")->AddComponent<BenchPlayer>();
    float x = 0;
    NetWriter w;
    for (auto _ : state) {
        x += 0.001f;
        a->axis = Vector3{x, 0, 1 - x};
        a->grounded = x < 0.5f;
        w.Clear();
        a->OnSerialize(w, false);
        a->ClearDirtyBits();
        NetReader r(w.data());
        benchmark::DoNotOptimize(b->OnDeserialize(r, false));
        if (x > 1) x = 0;
    }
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
            p->AddComponent<BenchPlayer>();
            return p;
        });
    }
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
    auto frame = [&] {
        server.world.Frame(1.0 / 60.0);
        for (auto& n : nodes) n->world.Frame(1.0 / 60.0);
    };
    // Everyone joined and sees everyone.
    for (int i = 0; i < 100000; ++i) {
        bool ready = true;
        for (auto& n : nodes) ready = ready && n->Local() && n->world.FindObjectsOfType<BenchPlayer>().size() == nodes.size();
        if (ready) break;
        frame();
    }
    std::vector<BenchPlayer*> locals;
    for (auto& n : nodes) locals.push_back(n->Local());
    float x = 0;
    int frames = 0;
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
    if (clients == 8 && frames > 0) {
        g_frameUs = us / frames;
        g_bytesPerClientFrame = static_cast<double>(server.mgr->ServerBytesSent() - bytesBefore) / frames / clients;
    }
    TransportLog::SetLogger(previous);
}
BENCHMARK(BM_LoopbackFrame)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("state_encode_decode_ns: %.1f\n", g_stateNs);
        std::printf("loopback_frame_us_8_clients: %.1f\n", g_frameUs);
        std::printf("loopback_bytes_per_client_frame: %.0f\n", g_bytesPerClientFrame);
    });
}
