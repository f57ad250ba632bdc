// What every benchmark program shares: timing one iteration of a loop, and a main that
// runs the registered benchmarks and then prints the figures a reader compares.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "engine/core/Log.h"

namespace brisko::bench {

/// Microseconds per iteration of body over the benchmark's loop.
template <class F>
double MicrosPerIteration(benchmark::State& state, F&& body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) body();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(state.iterations());
}

/// Runs the benchmarks with the log silenced, then printFigures.
inline int RunAndPrint(int argc, char** argv, const std::function<void()>& printFigures) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    auto previous = Log::SetLogger(nullptr);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Log::SetLogger(previous);
    printFigures();
    return 0;
}

}  // namespace brisko::bench
