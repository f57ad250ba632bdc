// The way in from the menu, on loopback. Prints, after Google Benchmark's table:
//   menu_press_to_connected_ms: X   (the online button's action to the client connected,
//                                    frames of 1/60 s stepped as fast as they run)
//   menu_press_to_connected_frames: Y
//   menu_retry_refused_ms: Z        (one refused server tried and the next one connected)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"
#include "engine/ui/Widgets.h"
#include "game/network/ConnectionMenuTypes.h"
#include "game/network/MenuConnectionToServer.h"
#include "game/network/server/ConnectionSovler.h"

using namespace brisko;

namespace {

// Times the way from the menu's play action to a connected client, with server and client as two
// worlds in one process, stepped in turn. Each round hands the menu a server list, calls
// PlayNetworkGame and lets Connect step frames until the client is connected and then disconnect
// it. The averages land in these globals, which main prints after the runs.
double g_connectMs = 0, g_connectFrames = 0, g_retryMs = 0;

// A refused loopback port: the server is started and stopped, so nothing listens.
int RefusedPort() {
    World w;
    auto* m = w.CreateGameObject("M")->AddComponent<NetworkManager>();
    m->serverBindAddress = "127.0.0.1";
    m->port = 0;
    m->StartServer();
    // Port 0 leaves the choice to the system, so the number has to be read while the server is
    // still up.
    const int port = m->ServerPort();
    m->StopServer();
    return port;
}

// One server world and one client world that live through all rounds of a benchmark call. Neither
// advances by itself: both sides move only when their Frame is called.
struct Loopback {
    Loopback() {
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterConnectionMenuTypes();
        serverManager = server.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
        serverManager->serverBindAddress = "127.0.0.1";
        serverManager->port = 0;
        serverManager->autoCreatePlayer = false;
        serverManager->StartServer();
        auto* go = client.CreateGameObject("NetworkManager");
        manager = go->AddComponent<NetworkManager>();
        manager->networkAddress = "127.0.0.1";
        manager->autoCreatePlayer = false;
        go->AddComponent<ConnectionSovler>()->SetEnabled(false);
        menu = client.CreateGameObject("Menu")->AddComponent<MenuConnectionToServer>();
        client.Frame(1.0 / 60);
    }
    // Frames until connected (bounded), then off again for the next round.
    int Connect() {
        int frames = 0;
        // The bound is 100 s of simulated time at 1/60 s a frame; if no connection comes by then,
        // the count returned is 6000.
        while (!manager->IsClientConnected() && frames < 6000) {
            server.Frame(1.0 / 60);
            client.Frame(1.0 / 60);
            ++frames;
        }
        manager->StopClient();
        // Both sides get a few frames to work through the disconnect before the next round. They
        // are not in the returned count.
        for (int i = 0; i < 3; ++i) {
            server.Frame(1.0 / 60);
            client.Frame(1.0 / 60);
        }
        return frames;
    }
    GameServerData Live() const {
        GameServerData d;
        d.Address = "127.0.0.1";
        // The server was started on port 0, so the manager is asked for the real one.
        d.Port = std::to_string(serverManager->ServerPort());
        return d;
    }

    World server;
    World client;
    // These point at components inside the two worlds above and are usable as long as this object
    // lives.
    NetworkManager* serverManager = nullptr;
    NetworkManager* manager = nullptr;
    MenuConnectionToServer* menu = nullptr;
};

void BM_PressToConnected(benchmark::State& state) {
    Loopback net;
    double ms = 0;
    long frames = 0, runs = 0;
    for (auto _ : state) {
        // The list is given anew each round, before the clock starts.
        net.menu->ApplyExternalList({net.Live()});
        const auto t0 = std::chrono::steady_clock::now();
        net.menu->PlayNetworkGame();
        frames += net.Connect();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    g_connectMs = ms / static_cast<double>(runs);
    // Rounds of 4, 5 and 6 frames would average to 5.0.
    g_connectFrames = static_cast<double>(frames) / static_cast<double>(runs);
}
BENCHMARK(BM_PressToConnected)->Unit(benchmark::kMillisecond);

void BM_RetryAfterRefused(benchmark::State& state) {
    Loopback net;
    GameServerData refused;
    refused.Address = "127.0.0.1";
    refused.Port = std::to_string(RefusedPort());
    double ms = 0;
    long runs = 0;
    for (auto _ : state) {
        // The refused server stands first and the live one second, so connecting takes a failed
        // attempt and a move to the next entry.
        net.menu->ApplyExternalList({refused, net.Live()});
        const auto t0 = std::chrono::steady_clock::now();
        net.menu->PlayNetworkGame();
        // The frame count is dropped here, since only the time is reported for this case.
        net.Connect();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    g_retryMs = ms / static_cast<double>(runs);
}
BENCHMARK(BM_RetryAfterRefused)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("menu_press_to_connected_ms: %.2f\n", g_connectMs);
        std::printf("menu_press_to_connected_frames: %.1f\n", g_connectFrames);
        std::printf("menu_retry_refused_ms: %.2f\n", g_retryMs);
    });
}
