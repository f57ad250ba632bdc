// HTTP client costs: what polling adds to a frame while transfers wait, and a loopback
// GET from start to the answer through the frame loop.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/http/Http.h"
#include "TestHttpServer.h"  // the tests' loopback server

using namespace brisko;
using brisko::test::Reply;
using brisko::test::TestHttpServer;

// One frame with N requests waiting at a server that does not answer yet.
static void BM_FrameWithWaitingRequests(benchmark::State& state) {
    setenv("no_proxy", "127.0.0.1", 1);
    TestHttpServer server;
    server.Route("/held", Reply(200, "late", "text/plain", 60000));
    {
        World world;
        auto& http = HttpSystem::Of(world);
        std::vector<HttpRequest> requests;
        for (int i = 0; i < state.range(0); ++i) requests.push_back(Http::Get(server.Url("/held"), 1e6));
        world.Step(30);  // connected and sent
        for (auto _ : state) world.Frame(1.0 / 60.0);
        state.counters["in_flight"] = static_cast<double>(http.InFlight());
    }
}
BENCHMARK(BM_FrameWithWaitingRequests)->Arg(0)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// A small GET on loopback, polled each frame until its routine could resume.
static void BM_LoopbackGet(benchmark::State& state) {
    setenv("no_proxy", "127.0.0.1", 1);
    TestHttpServer server;
    server.Route("/servers.json", Reply(200, R"([{"name":"Main","addr":"127.0.0.1","port":"7777"}])",
                                        "application/json"));
    World world;
    HttpSystem::Of(world).SetIoWait(0.001);
    int frames = 0;
    for (auto _ : state) {
        HttpRequest request = Http::Get(server.Url("/servers.json"), 30.0);
        for (int i = 0; i < 10000 && !request.isDone(); ++i, ++frames) world.Frame(1.0 / 60.0);
        if (!request.Succeeded()) state.SkipWithError(request.error().c_str());
    }
    state.counters["frames_per_get"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackGet)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
