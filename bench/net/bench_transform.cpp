// What a player's transform costs and how late others see it. Prints, after Google
// Benchmark's table:
//   transform_bytes_per_update_fixed: X        (position steps + 32-bit rotation, a walking player)
//   transform_bytes_per_update_fixed_whole_rotation: X
//   transform_bytes_per_update_naive: Y        (position and rotation as plain floats)
//   transform_codec_vs_naive_ratio: X / Y
//   transform_message_bytes_fixed / _naive: the same with the state message's own header
//   remote_view_delay_ms: Z                    (a second client's view of a walking owner,
//                                               server and clients on loopback, real time)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransform.h"
#include "engine/net/NetworkTransformReliableFixed.h"

using namespace brisko;

namespace {

constexpr float kWalkSpeed = 6.0f;    // the character's run speed, units a second
constexpr float kTurnDegrees = 45.0f;  // degrees a second while it walks a curve
// A state message's header: length, type, object number (4 bytes), component index.
constexpr double kStateHeader = 1 + 1 + 4 + 1;

double g_fixed = 0, g_fixedWhole = 0, g_naive = 0, g_delayMs = 0, g_delaySpreadMs = 0, g_sendInterval = 0;

/// Average bytes of a change state of sync over a walk, one update every interval seconds.
template <class Sync>
double BytesPerUpdate(Sync* sync, double interval, int updates) {
    Transform& t = sync->transform();
    size_t total = 0;
    for (int i = 0; i < updates; ++i) {
        const float s = static_cast<float>(i * interval);
        t.SetPosition({std::sin(s * 0.3f) * 20.0f, 1.05f, kWalkSpeed * s});
        t.SetRotation(Quaternion::AngleAxis(kTurnDegrees * s, {0, 1, 0}));
        NetWriter w;
        sync->OnSerialize(w, false);
        total += w.size();
    }
    return static_cast<double>(total) / updates;
}

void BM_TransformEncode(benchmark::State& state) {
    World world;
    auto* fixed = world.CreateGameObject("Fixed")->AddComponent<NetworkTransformReliableFixed>();
    fixed->compressRotation = true;
    auto* whole = world.CreateGameObject("Whole")->AddComponent<NetworkTransformReliableFixed>();
    auto* naive = world.CreateGameObject("Naive")->AddComponent<NetworkTransform>();
    // The default send interval: one frame at 60 Hz.
    const double interval = 1.0 / 60.0;
    g_sendInterval = interval;
    for (auto _ : state) benchmark::DoNotOptimize(BytesPerUpdate(fixed, interval, 100));
    g_fixed = BytesPerUpdate(fixed, interval, 6000);
    g_fixedWhole = BytesPerUpdate(whole, interval, 6000);
    g_naive = BytesPerUpdate(naive, interval, 6000);
}
BENCHMARK(BM_TransformEncode)->Unit(benchmark::kMicrosecond);

// The owner's character, moved on its owning client.
struct Node {
    World world;
    NetworkManager* mgr = nullptr;
    Node() {
        mgr = world.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
        mgr->networkAddress = mgr->serverBindAddress = "127.0.0.1";
        mgr->port = 0;
        mgr->autoCreatePlayer = false;
        mgr->RegisterSpawnHandler("Walker", [](World& w) {
            auto* p = w.CreateGameObject("Walker");
            p->AddComponent<NetworkIdentity>();
            auto* sync = p->AddComponent<NetworkTransformReliableFixed>();
            sync->syncDirection = SyncDirection::ClientToServer;
            sync->compressRotation = true;
            return p;
        });
    }
    Transform* Walker() {
        auto s = world.FindObjectsOfType<NetworkTransformReliableFixed>();
        return s.empty() ? nullptr : &s.front()->transform();
    }
};

void BM_RemoteViewDelay(benchmark::State& state) {
    auto logger = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logger);
    Node server, a, b;
    server.mgr->StartServer();
    for (Node* c : {&a, &b}) {
        c->mgr->port = server.mgr->ServerPort();
        c->mgr->StartClient();
    }
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    // One frame of every world with the real time since the last, paced at 60 a second.
    auto frame = [&] {
        std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
        const auto now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        server.world.Frame(dt);
        a.world.Frame(dt);
        b.world.Frame(dt);
    };
    for (int i = 0; i < 600 && server.mgr->Connections().size() < 2; ++i) frame();
    server.mgr->Spawn("Walker", server.mgr->Connections().front(), Vector3{});
    for (int i = 0; i < 600 && !(a.Walker() && b.Walker()); ++i) frame();
    Transform* mine = a.Walker();
    Transform* seen = b.Walker();
    if (!mine || !seen) {
        state.SkipWithError("the clients did not get the walker");
        TransportLog::SetLogger(previous);
        return;
    }
    double z = 0, sum = 0, sumSq = 0;
    int samples = 0, frames = 0;
    auto walkedAt = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) {  // a second of walking a benchmark iteration
            const auto now = Clock::now();
            z += kWalkSpeed * std::chrono::duration<double>(now - walkedAt).count();
            walkedAt = now;
            mine->SetPosition({0, 1.05f, static_cast<float>(z)});
            frame();
            if (++frames > 60) {  // after the first second: the playback has settled
                const double behindMs = (mine->position().z - seen->position().z) / kWalkSpeed * 1000.0;
                sum += behindMs;
                sumSq += behindMs * behindMs;
                ++samples;
            }
        }
    }
    if (samples > 0) {
        g_delayMs = sum / samples;
        g_delaySpreadMs = std::sqrt(std::max(0.0, sumSq / samples - g_delayMs * g_delayMs));
    }
    TransportLog::SetLogger(previous);
}
BENCHMARK(BM_RemoteViewDelay)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("send_interval_s: %.4f\n", g_sendInterval);
        std::printf("transform_bytes_per_update_fixed: %.2f\n", g_fixed);
        std::printf("transform_bytes_per_update_fixed_whole_rotation: %.2f\n", g_fixedWhole);
        std::printf("transform_bytes_per_update_naive: %.2f\n", g_naive);
        std::printf("transform_codec_vs_naive_ratio: %.3f\n", g_naive > 0 ? g_fixed / g_naive : 0.0);
        std::printf("transform_message_bytes_fixed: %.2f\n", g_fixed + kStateHeader);
        std::printf("transform_message_bytes_naive: %.2f\n", g_naive + kStateHeader);
        std::printf("transform_message_ratio: %.3f\n",
                    g_naive > 0 ? (g_fixed + kStateHeader) / (g_naive + kStateHeader) : 0.0);
        std::printf("remote_view_delay_ms: %.1f\n", g_delayMs);
        std::printf("remote_view_delay_spread_ms: %.1f\n", g_delaySpreadMs);
    });
}
