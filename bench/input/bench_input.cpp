// Input costs. Prints, after Google Benchmark's table:
//   input_pass_us_busy_frame: X      (keys, mouse and a pad change; three action sets enabled)
//   input_pass_us_idle_frame: Y      (nothing changed)
//   document_parse_us: Z             (the player, ship and cannon document)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "game/input/PlayControlsCustom.h"

using namespace brisko;
using vantrell::inputs::PlayControlsCustom;

namespace {

// Times an input pass with devices changing, a pass with nothing changing, and the parsing of the
// controls document. The pass benchmarks each build a Rig and call the input system's Update
// directly, so the rest of the world's frame stays out of the figure. Results go to these globals,
// which main prints after the runs.
double g_busyUs = 0, g_idleUs = 0, g_parseUs = 0;

// Member order matters: input refers into world and pad comes from input, so world is declared
// first and destroyed last.
struct Rig {
    World world;
    InputSystem& input = InputSystem::Ensure(world);
    std::vector<std::unique_ptr<PlayControlsCustom>> sets;
    Gamepad& pad = input.AddGamepad();
    int calls = 0;
    Rig() {
        world.time().fixedDeltaTime = 0;
        for (int i = 0; i < 3; ++i) {
            sets.push_back(std::make_unique<PlayControlsCustom>());
            sets.back()->Enable();
            // The listeners capture this Rig's address, so it must stay where it was built.
            for (auto* a : sets.back()->actions()) a->performed.AddListener([this](const CallbackContext&) { ++calls; });
        }
        world.Frame(1.0 / 60);
    }
};

void BM_InputPassBusy(benchmark::State& state) {
    Rig rig;
    int frame = 0;
    g_busyUs = bench::MicrosPerIteration(state, [&] {
        // Odd frames press W and the right button and release D, even frames do the reverse, so
        // each pass finds changes.
        bool down = (++frame & 1) != 0;
        rig.input.keyboard().SetKey("w", down);
        rig.input.keyboard().SetKey("d", !down);
        rig.input.mouse().MoveBy({1, -1});
        rig.input.mouse().SetButton(MouseButton::Right, down);
        rig.pad.SetLeftStick({down ? 0.8f : 0.3f, 0.2f});
        rig.input.Update(frame / 60.0);
    });
    // Guards against timing a pass in which the enabled actions never reacted.
    if (rig.calls == 0) state.SkipWithError("no action performed");
}
BENCHMARK(BM_InputPassBusy)->Unit(benchmark::kMicrosecond);

void BM_InputPassIdle(benchmark::State& state) {
    Rig rig;
    int frame = 0;
    g_idleUs = bench::MicrosPerIteration(state, [&] { rig.input.Update(++frame / 60.0); });
}
BENCHMARK(BM_InputPassIdle)->Unit(benchmark::kMicrosecond);

void BM_DocumentParse(benchmark::State& state) {
    g_parseUs = bench::MicrosPerIteration(state, [&] {
        // The asset lives only inside the body, so its destruction is part of the measured time.
        auto asset = InputActionAsset::FromJson(std::string_view(PlayControlsCustom::Document()));
        benchmark::DoNotOptimize(asset.get());
    });
}
BENCHMARK(BM_DocumentParse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("input_pass_us_busy_frame: %.2f\n", g_busyUs);
        std::printf("input_pass_us_idle_frame: %.2f\n", g_idleUs);
        std::printf("document_parse_us: %.2f\n", g_parseUs);
    });
}
