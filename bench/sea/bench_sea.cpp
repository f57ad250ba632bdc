// The cost of moving the drawn water: one wave update of an ocean surface mesh (every vertex
// moved to the three-wave water point, normals recomputed), by grid size; and one sampling
// pass of the underwater volume (25 water points, mesh rebuilt); and one frame of the sea
// level's simulation (ship, floats, wind lines, stations, 50 bullets in flight), which
// prints sea_frame_us.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "apps/brisko/GameApp.h"
#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "game/sea/guns/Bullet.h"
#include "engine/render/Renderers.h"
#include "game/sea/ocean/Ocean.h"
#include "game/sea/ocean/OceanSurface.h"
#include "game/sea/ocean/UnderWaterVolume.h"
#include "game/sea/ocean/WaveTimeController.h"

using namespace brisko;

namespace {

struct Sea {
    World world;
    Ocean* ocean = nullptr;
    Sea() {
        auto* clockObject = world.CreateGameObject("WaveClock");
        clockObject->AddComponent<WaveTimeController>();
        ocean = world.CreateGameObject("Ocean")->AddComponent<Ocean>();
        ocean->SetWaves(GerstnerData{{1, 0.3f}, 0.35f, 24, 3}, GerstnerData{{0.2f, 1}, 0.25f, 11, 2},
                        GerstnerData{{-0.7f, 0.7f}, 0.15f, 5, 1.2f});
    }
};

void BM_OceanSurfaceUpdate(benchmark::State& state) {
    Sea sea;
    GameObject* go = sea.world.CreateGameObject("Water");
    go->AddComponent<MeshFilter>();
    auto* surface = go->AddComponent<OceanSurface>();
    surface->_cells = static_cast<int>(state.range(0));
    surface->Build();
    for (auto _ : state) {
        surface->UpdateSurface(*sea.ocean);
        benchmark::DoNotOptimize(surface->mesh()->vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(surface->mesh()->vertices.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(surface->mesh()->vertices.size()));
}
BENCHMARK(BM_OceanSurfaceUpdate)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_UnderWaterVolumeUpdate(benchmark::State& state) {
    Sea sea;
    GameObject* player = sea.world.CreateGameObject("Player");
    player->transform().SetPosition({3.3f, 8, -1.7f});
    GameObject* v = sea.world.CreateGameObject("Volume");
    v->AddComponent<MeshFilter>();
    v->AddComponent<MeshRenderer>();
    auto* volume = v->AddComponent<UnderWaterVolume>();
    nlohmann::json f = {{"_playerTransform", "Player"}, {"_cameraTransform", "Player"}, {"_meshFilter", "Volume"},
                        {"_missFrame", 0}};
    ApplyFields(*volume, f);
    v->SetActive(true);
    sea.world.Frame(0.02);  // start; with _missFrame 0 every step samples
    for (auto _ : state) {
        sea.world.Frame(0.02);
        benchmark::DoNotOptimize(volume->Cross());
    }
}
BENCHMARK(BM_UnderWaterVolumeUpdate)->Unit(benchmark::kMicrosecond);

double g_seaFrameUs = 0;
size_t g_seaBullets = 0;

void BM_SeaLevelFrame(benchmark::State& state) {
    RegisterGameTypes();
    World world;
    Scene& scene = world.LoadSceneNow("sea");
    if (scene.name() != "sea") {
        state.SkipWithError("the sea scene did not load");
        return;
    }
    constexpr double dt = 1.0 / 60.0;
    for (int i = 0; i < 120; ++i) world.Frame(dt);  // settled on the waves, wind lines out
    TemplatePtr bulletTemplate = world.LoadTemplate("SeaBullet");
    // Fifty bullets climbing over the sea, renewed as they fall, so fifty are always flying.
    auto refill = [&] {
        auto flying = world.FindObjectsOfType<Bullet>();
        for (size_t i = flying.size(); i < 50; ++i) {
            GameObject* b = world.Instantiate(*bulletTemplate, nullptr, Vector3{float(i) - 25, 30, -200});
            b->GetComponent<Bullet>()->InitBullet(40, Vector3{0, 0.6f, 0.8f});
        }
    };
    refill();
    g_seaFrameUs = bench::MicrosPerIteration(state, [&] {
        world.Frame(dt);
        refill();
    });
    g_seaBullets = world.FindObjectsOfType<Bullet>().size();
    state.counters["sea_frame_us"] = g_seaFrameUs;
}
BENCHMARK(BM_SeaLevelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunAndPrint(argc, argv, [] {
        if (g_seaFrameUs > 0) std::printf("sea_frame_us: %.1f (with %zu bullets in flight)\n", g_seaFrameUs, g_seaBullets);
    });
}
