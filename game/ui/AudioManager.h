// The sound and music volumes: applied to the master listener volume and the music
// source, kept under "audio" and "music", and shown on the settings sliders and icons.
#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class AudioManager : public Component {
public:
    /// The music always plays at this share of the music volume.
    static constexpr float kMusicShare = 0.5f;

    void UpdateVolume(float value);
    void UpdateMusicVolume(float value);
    /// Mutes, or unmutes to full volume (the level before muting is not kept).
    void SwitchVolume();
    /// Silences the master volume without storing anything.
    void MuteOnLoad();

    float volume() const { return _volume; }
    float volumeMusic() const { return _volumeMusic; }

    /// A stored volume as played: limited to 0..1; a value that is not a number reads as full.
    static float Limit(float stored);

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    static void ShowWidgets(GameObject* on, GameObject* off, Slider* slider, float value);
    void ApplyMusic();

    Ref<GameObject> _audioOn;
    Ref<GameObject> _audioOff;
    Ref<Slider> _audioSlider;
    float _volume = 1.0f;
    Ref<AudioSource> _music;
    Ref<GameObject> _audioMusicOn;
    Ref<GameObject> _audioMusicOff;
    Ref<Slider> _audioMusicSlider;
    float _volumeMusic = 1.0f;
};

}  // namespace brisko
