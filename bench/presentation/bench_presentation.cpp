// Per-frame costs of the audio mixer, the block character's animation and the camera rig.
// Prints, after Google Benchmark's table:
//   audio_mix_us_per_frame: X        (32 sounding sources, one 60 Hz frame of samples)
//   anim_pose_us_per_character: Y    (animator and block pose, one frame)
//   camera_rig_us_per_frame: Z       (16 virtual cameras with aim and body, one frame)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/BenchSupport.h"
#include "engine/anim/Animator.h"
#include "engine/anim/BlockCharacterPose.h"
#include "engine/audio/AudioMixer.h"
#include "engine/camera/CameraBrain.h"

using namespace brisko;

namespace {

// Filled by the benchmark bodies and read by main's printing callback. A body can run several
// times while the library settles its iteration count, so each value is the last run's; one whose
// benchmark was filtered out stays 0.
double g_mixUs = 0, g_poseUs = 0, g_rigUs = 0;

void BM_AudioMix(benchmark::State& state) {
    World w;
    w.time().fixedDeltaTime = 0;
    const char* clips[] = {"footstep", "jump", "landing", "bounce", "coin", "death", "click", "cannon"};
    for (int i = 0; i < 32; ++i) {
        auto* s = w.CreateGameObject("speaker")->AddComponent<AudioSource>();
        // Eight names over 32 sources give each clip four sources: source 9 takes clip 1, "jump".
        s->SetClipByName(clips[i % 8]);
        // Looping keeps a short clip sounding however many iterations run, so the load stays at 32
        // sources.
        s->loop = true;
        s->SetVolume(0.1f);
        s->Play();
    }
    auto& sys = AudioSystem::For(w);
    g_mixUs = bench::MicrosPerIteration(state, [&] { sys.Advance(1.0 / 60.0); });
    state.counters["sources"] = 32;
}
BENCHMARK(BM_AudioMix)->Unit(benchmark::kMicrosecond);

void BM_AnimPose(benchmark::State& state) {
    constexpr int kCharacters = 100;
    World w;
    w.time().fixedDeltaTime = 0;
    std::vector<Animator*> animators;
    for (int c = 0; c < kCharacters; ++c) {
        auto* root = w.CreateGameObject("Player");
        auto* model = w.CreateGameObject("Model", &root->transform());
        // One child of Model for each pose part, named by PartName and in place before the pose
        // component is added.
        for (int p = 0; p < BlockCharacterPose::PartCount; ++p)
            w.CreateGameObject(BlockCharacterPose::PartName(static_cast<BlockCharacterPose::Part>(p)), &model->transform());
        auto* a = root->AddComponent<Animator>();
        root->AddComponent<BlockCharacterPose>();
        a->SetBool("Run", c % 2 == 0);
        a->SetFloat("Blend", 0.3f);
        animators.push_back(a);
    }
    // Evaluate is called directly, not through a world frame, so the time covers the state machine
    // and what listens to onEvaluated. One pass handles all 100 characters, hence the division:
    // 250 us a pass gives 2.5 us each.
    g_poseUs = bench::MicrosPerIteration(state, [&] {
                   for (auto* a : animators) a->Evaluate(1.0f / 60.0f);
               }) /
               kCharacters;
    state.counters["characters"] = kCharacters;
}
BENCHMARK(BM_AnimPose)->Unit(benchmark::kMicrosecond);

void BM_CameraRig(benchmark::State& state) {
    World w;
    w.time().fixedDeltaTime = 0;
    auto* brain = w.CreateGameObject("Main Camera")->AddComponent<CameraBrain>();
    auto* target = w.CreateGameObject("Player");
    for (int i = 0; i < 16; ++i) {
        auto* go = w.CreateGameObject("vcam");
        auto* cam = go->AddComponent<VirtualCamera>();
        // Priorities 0 to 15 differ, so no two cameras tie.
        cam->priority = i;
        cam->follow = Ref<Transform>(&target->transform());
        go->AddComponent<PanTiltAim>();
        go->AddComponent<FramingBody>();
        go->AddComponent<CameraInputProvider>()->SetLookSource([] { return Vector2{0.2f, 0.1f}; });
    }
    // A whole world frame is timed here, unlike the other two benchmarks, which call just the
    // system or animator they measure.
    g_rigUs = bench::MicrosPerIteration(state, [&] { w.Frame(1.0 / 60.0); });
    if (!brain->ActiveVirtualCamera()) state.SkipWithError("no camera was shown");
}
BENCHMARK(BM_CameraRig)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("audio_mix_us_per_frame: %.2f\n", g_mixUs);
        std::printf("anim_pose_us_per_character: %.3f\n", g_poseUs);
        std::printf("camera_rig_us_per_frame: %.2f\n", g_rigUs);
    });
}
