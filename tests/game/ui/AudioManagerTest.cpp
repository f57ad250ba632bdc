/*
 * Checks how an AudioManager turns stored preferences, slider moves and mute toggles into a master
 * volume, a music volume and the look of its widgets. Tests build the settings row in code, run
 * one frame so that the manager reads the store, then call it and compare the listener, the music
 * source, the widgets and the store. The master volume is static state shared by the whole
 * process, while the rest belongs to a test's own world.
 */
#include "FrontEndWorld.h"
#include "engine/audio/AudioSource.h"
#include "game/course/PlayerStoreConsts.h"
#include "game/ui/AudioManager.h"

using namespace brisko;
using namespace brisko::test;

namespace {

class AudioManagerTest : public FrontEndTest {
protected:
    // The listener's volume does not belong to the world, so a test that ends muted would pass its
    // silence on to the next one without these two resets.
    AudioManagerTest() { AudioListener::SetVolume(1); }
    ~AudioManagerTest() override { AudioListener::SetVolume(1); }

    /// The settings row: on and off icons and a slider; the music source beside it.
    AudioManager* Build(bool withSoundSlider = true) {
        for (const char* n : {"On", "Off", "MusicOn", "MusicOff"}) w.CreateGameObject(n);
        if (withSoundSlider) w.CreateGameObject("Slider")->AddComponent<Slider>();
        w.CreateGameObject("MusicSlider")->AddComponent<Slider>();
        music = w.CreateGameObject("Music")->AddComponent<AudioSource>();
        auto* manager = w.CreateGameObject("Audio")->AddComponent<AudioManager>();
        nlohmann::json f = {{"_audioOn", "On"},          {"_audioOff", "Off"},
                            {"_music", "Music"},         {"_audioMusicOn", "MusicOn"},
                            {"_audioMusicOff", "MusicOff"}, {"_audioMusicSlider", "MusicSlider"}};
        // Without this entry the manager's slider field stays unset, which is the case the test
        // with Build(false) needs.
        if (withSoundSlider) f["_audioSlider"] = "Slider";
        // The fields are read after their targets exist, because the paths are looked up in the
        // world, and before the caller's first Frame, which applies the stored volumes.
        ReadFields(*manager, f);
        return manager;
    }
    bool Shown(const char* name) { return w.FindByPath(name)->activeSelf(); }
    float SliderValue(const char* name) { return w.FindByPath(name)->GetComponent<Slider>()->value(); }

    AudioSource* music = nullptr;
};

}  // namespace

TEST_F(AudioManagerTest, AFirstStartPlaysSoundAtOneAndMusicAtHalf) {
    Build();
    Frame();
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    // With nothing stored the music volume is 1, and the source gets 1 * 0.5 = 0.5. The slider
    // shows the value before halving, hence 1 below.
    EXPECT_EQ(music->volume(), 0.5f);
    EXPECT_EQ(SliderValue("Slider"), 1.0f);
    EXPECT_EQ(SliderValue("MusicSlider"), 1.0f);
    EXPECT_TRUE(Shown("On"));
    EXPECT_FALSE(Shown("Off"));
    EXPECT_FALSE(prefs->HasKey(PlayerStoreConsts::audio)) << "reading stores nothing";
}

TEST_F(AudioManagerTest, StoredVolumesAreLimitedToZeroToOne) {
    struct Case {
        float stored, played;
    };
    // Finite values are clamped, so 1.7 plays at 1 and -0.3 at 0, while NAN and INFINITY both fall
    // back to full volume.
    for (const Case& c : {Case{1.7f, 1.0f}, Case{-0.3f, 0.0f}, Case{0.4f, 0.4f}, Case{NAN, 1.0f}, Case{INFINITY, 1.0f}}) {
        // FrontEndOptions takes prefs by reference and points it at this world's store, so the
        // stored values must be set after this line and before the frame that reads them.
        World fresh(FrontEndOptions(prefs));
        prefs->SetFloat(PlayerStoreConsts::audio, c.stored);
        prefs->SetFloat(PlayerStoreConsts::music, c.stored);
        auto* src = fresh.CreateGameObject("Music")->AddComponent<AudioSource>();
        auto* manager = fresh.CreateGameObject("Audio")->AddComponent<AudioManager>();
        // Only the music source is wired here, so the manager also has to start without icons or
        // sliders.
        ReadFields(*manager, {{"_music", "Music"}});
        fresh.Frame(1.0 / 60);
        EXPECT_EQ(manager->volume(), c.played) << c.stored;
        EXPECT_EQ(AudioListener::volume(), c.played) << c.stored;
        // Halving a float of this size is exact, so plain equality holds: 0.4 gives 0.2 without
        // rounding.
        EXPECT_EQ(src->volume(), c.played * 0.5f) << c.stored;
    }
}

TEST_F(AudioManagerTest, MutingAtPointFourAndUnmutingGivesFullVolume) {
    AudioManager* manager = Build();
    Frame();
    manager->UpdateVolume(0.4f);
    EXPECT_EQ(prefs->GetFloat(PlayerStoreConsts::audio), 0.4f);
    manager->SwitchVolume();
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_EQ(SliderValue("Slider"), 0.0f);
    EXPECT_FALSE(Shown("On"));
    EXPECT_TRUE(Shown("Off"));
    // The toggle goes by the current volume and remembers no earlier level: 0.4 goes to 0, and 0
    // goes to 1 rather than back to 0.4.
    manager->SwitchVolume();
    EXPECT_EQ(AudioListener::volume(), 1.0f);
    EXPECT_EQ(prefs->GetFloat(PlayerStoreConsts::audio), 1.0f);
    EXPECT_TRUE(Shown("On"));
    // One flush comes from UpdateVolume and two from the toggles; the first frame adds none.
    EXPECT_EQ(prefs->saveCount, 3) << "every change is flushed at once";
}

TEST_F(AudioManagerTest, TheMusicPlaysAtHalfItsVolumeAndItsWidgetsFollow) {
    AudioManager* manager = Build();
    Frame();
    manager->UpdateMusicVolume(0.0f);
    EXPECT_EQ(music->volume(), 0.0f);
    EXPECT_TRUE(Shown("MusicOff"));
    EXPECT_FALSE(Shown("MusicOn"));
    manager->UpdateMusicVolume(1.0f);
    EXPECT_EQ(music->volume(), 0.5f);
    EXPECT_EQ(prefs->GetFloat(PlayerStoreConsts::music), 1.0f);
    EXPECT_EQ(AudioListener::volume(), 1.0f) << "the music volume is not the master volume";
    // The limit is applied before both storing and halving, so 2.5 is stored as 1 and played at
    // 0.5.
    manager->UpdateMusicVolume(2.5f);
    EXPECT_EQ(music->volume(), 0.5f) << "a wired value out of range is limited";
    EXPECT_EQ(prefs->GetFloat(PlayerStoreConsts::music), 1.0f);
}

TEST_F(AudioManagerTest, WithoutTheSoundSliderVolumesStillApplyAndAreStored) {
    AudioManager* manager = Build(false);
    Frame();
    manager->UpdateVolume(0.25f);
    EXPECT_EQ(AudioListener::volume(), 0.25f);
    EXPECT_EQ(prefs->GetFloat(PlayerStoreConsts::audio), 0.25f);
    EXPECT_TRUE(Shown("On")) << "the icons are left alone without all three widgets";
    EXPECT_TRUE(Shown("Off"));
    // The stored 0.25 has to survive this mute, since a later start takes its volume from the
    // store.
    manager->MuteOnLoad();
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    EXPECT_EQ(prefs->GetFloat(PlayerStoreConsts::audio), 0.25f) << "MuteOnLoad stores nothing";
}

TEST_F(AudioManagerTest, TheSliderDrivesTheVolumeThroughItsWiring) {
    AudioManager* manager = Build();
    Slider* slider = w.FindByPath("Slider")->GetComponent<Slider>();
    slider->onValueChanged.AddListener(manager, [manager](float v) { manager->UpdateVolume(v); });
    Frame();
    // SetValue raises onValueChanged, whose listener calls UpdateVolume, which both plays and
    // stores the value.
    slider->SetValue(0.6f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.6f);
    EXPECT_FLOAT_EQ(prefs->GetFloat(PlayerStoreConsts::audio), 0.6f);
}
