// Frame loop and routine costs. Prints, after Google Benchmark's table:
//   frame_update_ns_per_component: X
//   routine_resume_ns_per_routine: Y
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"

using namespace brisko;

namespace {

// Measures the cost of a world frame per updated component and per resumed routine. Each benchmark
// fills a world with kCount of them, runs one untimed frame, times the rest and leaves its
// quotient in a global, which main prints once the runs are over.
constexpr int kCount = 10000;
// A benchmark function may be called several times while the library settles the iteration count;
// each call overwrites its figure, so the last one is printed.
double g_updateNs = 0, g_resumeNs = 0;

class Spinner : public Component {
public:
    float angle = 0;
    void Update() override { angle += 1.0f; }
};

class Sleeper : public Component {
public:
    int wakes = 0;
    Routine Loop() {
        for (;;) {
            co_await Wait::NextFrame();
            ++wakes;
        }
    }
};

void BM_FrameUpdate(benchmark::State& state) {
    World w;
    // Fixed steps off: this measures the Update pass and the loop around it.
    w.time().fixedDeltaTime = 0;
    for (int i = 0; i < kCount; ++i) w.CreateGameObject("s")->AddComponent<Spinner>();
    w.Frame(1.0 / 60);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) w.Frame(1.0 / 60);
    auto t1 = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    // A frame of 1,000,000 ns over 10,000 components gives 100 ns.
    g_updateNs = ns / static_cast<double>(state.iterations()) / kCount;
    state.counters["components"] = kCount;
}
BENCHMARK(BM_FrameUpdate)->Unit(benchmark::kMicrosecond);

void BM_ResumeRoutines(benchmark::State& state) {
    World w;
    w.time().fixedDeltaTime = 0;
    auto* go = w.CreateGameObject("sleepers");
    auto* s = go->AddComponent<Sleeper>();
    // All the routines belong to one Sleeper and share its wakes counter.
    for (int i = 0; i < kCount; ++i) s->StartRoutine(s->Loop());
    w.Frame(1.0 / 60);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) w.Frame(1.0 / 60);
    auto t1 = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count();
    g_resumeNs = ns / static_cast<double>(state.iterations()) / kCount;
    state.counters["routines"] = kCount;
    // Without a single wake the figure would describe frames that resumed nothing.
    if (s->wakes == 0) state.SkipWithError("routines did not resume");
}
BENCHMARK(BM_ResumeRoutines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("frame_update_ns_per_component: %.2f\n", g_updateNs);
        std::printf("routine_resume_ns_per_routine: %.2f\n", g_resumeNs);
    });
}
