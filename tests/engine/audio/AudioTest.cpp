/*
 * Plays clips through audio sources and checks the samples that reach the output device. Play
 * starts a voice, each world frame makes the AudioSystem mix as many samples as the frame lasted
 * at 44100 a second, and the device receives the sum. The test clips hold one constant value, so a
 * single sample shows which sources sound and how loud. A capturing device must be set before the
 * frame that is to be heard, and the master volume is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioTypes.h"

using namespace brisko;

namespace {

/// Keeps everything the mixer hands it.
class CaptureDevice : public IAudioDevice {
public:
    // The AudioSystem takes the device over, so the samples go to a vector that stays with the
    // test, which can read and clear it between frames.
    std::vector<float>* out;
    explicit CaptureDevice(std::vector<float>* o) : out(o) {}
    const char* name() const override { return "capture"; }
    void Submit(const float* s, size_t frames) override { out->insert(out->end(), s, s + frames); }
};

// The length is cut to whole samples: 0.1 s gives 4410.
AudioClipPtr Constant(float value, float seconds) {
    return std::make_shared<AudioClip>("const", kAudioSampleRate,
                                       std::vector<float>(static_cast<size_t>(seconds * kAudioSampleRate), value));
}

/// Restores the process-wide master volume.
struct MasterVolume {
    // Runs on an early return from a failed ASSERT as well.
    ~MasterVolume() { AudioListener::SetVolume(1.0f); }
};

AudioSource* MakeSource(World& w, AudioClipPtr clip, float volume = 1.0f) {
    auto* s = w.CreateGameObject("speaker")->AddComponent<AudioSource>();
    s->SetClip(std::move(clip));
    s->SetVolume(volume);
    return s;
}

}  // namespace

TEST(AudioMixer, GainIsSourceTimesScaleTimesMasterEachLimited) {
    struct Case {
        float source, scale, master;
        bool mute;
        float gain;
    };
    // Each factor is limited to 0..1 before the product is taken: 0.5 x 3 gives 0.5, where
    // limiting only the product would give 1. A source volume that is not a number counts as 0.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, false, 1.0f},   {0.5f, 1.0f, 0.5f, false, 0.25f}, {0.8f, 0.5f, 0.5f, false, 0.2f},
        {1.7f, 1.0f, 1.0f, false, 1.0f},   {0.5f, 3.0f, 1.0f, false, 0.5f},  {-1.0f, 1.0f, 1.0f, false, 0.0f},
        {1.0f, 1.0f, 0.0f, false, 0.0f},   {1.0f, 1.0f, 1.0f, true, 0.0f},   {std::nanf(""), 1.0f, 1.0f, false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AudioMixer::Gain(c.source, c.scale, c.master, c.mute), c.gain)
            << c.source << " x " << c.scale << " x " << c.master << (c.mute ? " muted" : "");
}

TEST(AudioMixer, SourcesAddUpAndTheSumIsClipped) {
    MasterVolume restore;
    World w;
    std::vector<float> heard;
    AudioSystem::For(w).SetDevice(std::make_unique<CaptureDevice>(&heard));
    auto* a = MakeSource(w, Constant(0.5f, 1.0f), 0.5f);
    a->Play();
    // The voice has already been started here: the master volume counts when the frame is mixed,
    // not when Play is called.
    AudioListener::SetVolume(0.8f);
    w.Frame(0.01);
    ASSERT_EQ(heard.size(), 441u);
    EXPECT_FLOAT_EQ(heard[0], 0.5f * 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(heard[440], 0.2f);

    // Two loud sources: 0.8 + 0.8 is clipped to 1, and -0.8 - 0.8 to -1.
    AudioListener::SetVolume(1.0f);
    a->SetVolume(1.0f);
    a->SetClip(Constant(0.8f, 1.0f));
    a->Play();
    auto* b = MakeSource(w, Constant(0.8f, 1.0f));
    b->Play();
    // Drops the earlier frame; index 100 would otherwise still be one of its samples.
    heard.clear();
    w.Frame(0.01);
    EXPECT_FLOAT_EQ(heard[100], 1.0f);
    a->SetClip(Constant(-0.8f, 1.0f));
    b->SetClip(Constant(-0.8f, 1.0f));
    a->Play();
    b->Play();
    heard.clear();
    w.Frame(0.01);
    EXPECT_FLOAT_EQ(heard[100], -1.0f);

    // A muted source and a zero master are silent.
    b->mute = true;
    // With a stopped, the muted b is alone in the mix. A silent frame is still submitted, so heard
    // fills with zeros again.
    a->Stop();
    heard.clear();
    w.Frame(0.01);
    EXPECT_FLOAT_EQ(heard[100], 0.0f);
}

TEST(AudioMixer, FramesFollowGameTimeExactly) {
    World w;
    auto& sys = AudioSystem::For(w);
    EXPECT_STREQ(sys.device().name(), "null");
    w.Step(60, 1.0 / 60.0);
    EXPECT_EQ(static_cast<NullAudioDevice&>(sys.device()).framesSubmitted(), 44100u);
    w.Step(3, 0.0001);  // 4.41 frames each: the fractions carry over
    // 3 x 4.41 is 13.23, so 13 more samples; cutting each frame to 4 would give only 12.
    EXPECT_EQ(static_cast<NullAudioDevice&>(sys.device()).framesSubmitted(), 44113u);
}

TEST(AudioSource, PlayEndsWithItsClipLoopsKeepGoingOneShotsLayer) {
    World w;
    auto* s = MakeSource(w, Constant(0.1f, 0.1f));  // 4410 samples
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    w.Step(4, 0.02);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.08f, 1e-5f);
    // Five frames of 882 samples use up exactly the 4410 of the clip, so it ends in this frame and
    // not one later.
    w.Frame(0.02);
    EXPECT_FALSE(s->isPlaying()) << "0.1 s of clip has sounded";

    s->loop = true;
    s->Play();
    w.Step(20, 0.02);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.0f, 1e-4f) << "0.4 s is four passes";
    s->Play();  // restarts the main voice
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());

    // One-shots sound over each other and count as playing; there is a cap per source.
    s->loop = false;
    // Five more than the cap: the extra ones add nothing, which the exact sum below shows. The
    // main voice is stopped, so it does not count in that sum.
    for (size_t i = 0; i < AudioSource::kMaxOneShots + 5; ++i) s->PlayOneShot(Constant(0.01f, 0.05f));
    EXPECT_TRUE(s->isPlaying());
    std::vector<float> heard;
    AudioSystem::For(w).SetDevice(std::make_unique<CaptureDevice>(&heard));
    w.Frame(0.02);
    EXPECT_FLOAT_EQ(heard[0], 0.01f * AudioSource::kMaxOneShots);
    w.Step(2, 0.02);
    EXPECT_FALSE(s->isPlaying());
}

// Only sources that started a voice are mixed; one that ends, is destroyed or is
// disabled leaves the mix, and one played again comes back into it.
TEST(AudioMixer, SoundingSourcesComeAndGoFromTheMix) {
    World w;
    std::vector<float> heard;
    AudioSystem::For(w).SetDevice(std::make_unique<CaptureDevice>(&heard));
    for (int i = 0; i < 50; ++i) MakeSource(w, Constant(0.5f, 1.0f));  // quiet: never played
    // Halving the values gives each set of these three its own sum, so the mix tells which of them
    // sound: 0.3125 can only be 0.25 + 0.0625. A quiet source that slipped in would add 0.5.
    auto* shortOne = MakeSource(w, Constant(0.25f, 0.05f));
    auto* gone = MakeSource(w, Constant(0.125f, 1.0f));
    auto* paused = MakeSource(w, Constant(0.0625f, 1.0f));
    // Each call also moves the world on by 0.01 s, which counts towards the 0.05 s of the short
    // clip.
    auto mixed = [&] {
        heard.clear();
        w.Frame(0.01);
        return heard[200];
    };
    shortOne->Play();
    gone->Play();
    paused->Play();
    EXPECT_FLOAT_EQ(mixed(), 0.4375f);
    w.Destroy(&gone->gameObject());  // gone at the end of the frame
    w.Frame(0.01);
    EXPECT_FLOAT_EQ(mixed(), 0.3125f);
    paused->SetEnabled(false);
    EXPECT_FLOAT_EQ(mixed(), 0.25f);
    w.Step(4, 0.01);
    EXPECT_FLOAT_EQ(mixed(), 0.0f) << "the short clip has ended";
    // The one-shot gives 0.25 x 0.5 = 0.125 and paused gives 0.0625, together 0.1875. paused has
    // to be enabled before its Play, as a disabled source refuses to start.
    shortOne->PlayOneShot(shortOne->clip(), 0.5f);
    paused->SetEnabled(true);
    paused->Play();
    EXPECT_FLOAT_EQ(mixed(), 0.1875f);
}

TEST(AudioSource, OnlyARunningSourcePlays) {
    World w;
    auto* s = MakeSource(w, Constant(0.1f, 1.0f));
    s->Play();
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying()) << "disabling stops the sound";
    ScopedLogCapture cap;
    s->Play();
    s->PlayOneShot(s->clip());
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(cap->Contains(LogLevel::Warning, "not running"));

    // playOnAwake starts it each time it starts running; a missing clip plays nothing.
    s->playOnAwake = true;
    s->SetEnabled(true);
    EXPECT_TRUE(s->isPlaying());
    auto* silent = MakeSource(w, nullptr);
    silent->Play();
    EXPECT_FALSE(silent->isPlaying());

    // Bad volumes: clamped, or refused when not a number.
    s->SetVolume(3.0f);
    EXPECT_FLOAT_EQ(s->volume(), 1.0f);
    s->SetVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(s->volume(), 1.0f);
    // The lines below leave the master at 0, which would silence the tests that follow in the same
    // process.
    MasterVolume restore;
    AudioListener::SetVolume(-2.0f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
    AudioListener::SetVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.0f);
}

TEST(AudioClips, GameSoundsAreMadeInCodeAndAudible) {
    for (const auto& name : SynthesizedClipNames()) {
        auto clip = AudioClips::Find(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(AudioClips::Find(name), clip) << "made once and shared";
        EXPECT_GT(clip->length(), 0.01f) << name;
        EXPECT_LT(clip->length(), name == "music" ? 8.0f : 1.0f) << name;
        // A peak above 1 would be clipped by the mixer even when the clip sounds alone at full
        // volume.
        float peak = 0;
        for (float v : clip->data()) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f) << name;
        EXPECT_LE(peak, 1.0f) << name;
    }
    // The music loop repeats without a click: it starts and ends in silence.
    auto music = AudioClips::Find("music");
    EXPECT_FLOAT_EQ(music->length(), 4.0f);
    EXPECT_LT(std::fabs(music->data().front()), 0.01f);
    EXPECT_LT(std::fabs(music->data().back()), 0.01f);
    ScopedLogCapture cap;
    EXPECT_EQ(AudioClips::Find("trombone"), nullptr);
    // The second search for the same missing name must not add a second error.
    EXPECT_EQ(AudioClips::Find("trombone"), nullptr);
    EXPECT_EQ(cap->Count(LogLevel::Error), 1u);
}

TEST(AudioSource, SceneFieldsNameTheClip) {
    RegisterCoreTypes();
    RegisterAudioTypes();
    World w;
    w.LoadSceneNow(nlohmann::json::parse(R"({"objects": [
        {"name": "coin", "components": [{"type": "AudioSource", "clip": "coin", "volume": 0.4, "playOnAwake": true}]},
        {"name": "music", "components": [{"type": "AudioSource", "clip": "death", "loop": true, "volume": 7}]}
    ]})"), "audio", -1);
    auto* coin = w.Find("coin")->GetComponent<AudioSource>();
    auto* music = w.Find("music")->GetComponent<AudioSource>();
    ASSERT_NE(coin->clip(), nullptr);
    EXPECT_EQ(coin->clip()->name(), "coin");
    EXPECT_FLOAT_EQ(coin->volume(), 0.4f);
    EXPECT_TRUE(coin->isPlaying());
    EXPECT_FALSE(music->isPlaying());
    EXPECT_FLOAT_EQ(music->volume(), 1.0f);
    // Counts the sources that exist, not those that sound: music is not playing but is included.
    EXPECT_EQ(AudioSystem::For(w).SourceCount(), 2u);
    w.Destroy(w.Find("coin"));
    w.Frame(0.02);
    EXPECT_EQ(AudioSystem::For(w).SourceCount(), 1u);
}

namespace {
/// Makes a sounding object from inside the systems' render pass, as a click would.
class SpawnsSoundOnRender : public WorldSystem {
public:
    AudioSource* made = nullptr;
    void Render(World& w) override {
        // Render comes round every frame; only the first call makes the sound, so the test can
        // watch that one voice end.
        if (made) return;
        made = w.CreateGameObject("click")->AddComponent<AudioSource>();
        made->SetClipByName("click");
        made->Play();
    }
};
}  // namespace

TEST(AudioSource, FirstSourceMayAppearWhileTheSystemsRun) {
    World w;
    auto* spawner = w.AddSystem(std::make_unique<SpawnsSoundOnRender>());
    // 32 systems fill the list to its capacity, so the audio system added mid-pass moves it.
    for (int i = 0; i < 31; ++i) w.AddSystem(std::make_unique<WorldSystem>());
    // The test must not ask for the AudioSystem before this frame, so that the first source brings
    // it in during the render pass.
    w.Frame(0.02);
    ASSERT_NE(spawner->made, nullptr);
    EXPECT_EQ(AudioSystem::For(w).SourceCount(), 1u);
    EXPECT_TRUE(spawner->made->isPlaying());
    w.Step(3, 0.02);  // the 25 ms click is over
    EXPECT_FALSE(spawner->made->isPlaying());
}
