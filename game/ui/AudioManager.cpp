/*
 * Both levels follow the same path: take a value, limit it to 0..1, apply it, and show it on the
 * slider and icon pair. Start takes the values from the preferences; the two Update methods take
 * them from a caller and also store and flush them.
 */
#include "game/ui/AudioManager.h"

#include <cmath>

#include "game/course/PlayerStoreConsts.h"

namespace brisko {

void AudioManager::Fields(FieldVisitor& v) {
    v("_audioOn", _audioOn);
    v("_audioOff", _audioOff);
    v("_audioSlider", _audioSlider);
    v("_volume", _volume);
    v("_music", _music);
    v("_audioMusicOn", _audioMusicOn);
    v("_audioMusicOff", _audioMusicOff);
    v("_audioMusicSlider", _audioMusicSlider);
    v("_volumeMusic", _volumeMusic);
}

float AudioManager::Limit(float stored) {
    if (!std::isfinite(stored)) return 1.0f;
    return Mathf::Clamp01(stored);
}

void AudioManager::ShowWidgets(GameObject* on, GameObject* off, Slider* slider, float value) {
    // One missing widget skips the whole group; the volume itself has been applied by the callers
    // before this.
    if (!on || !off || !slider) return;
    // A notifying set would raise the slider's change event and could lead back into the update
    // that is running.
    slider->SetValueWithoutNotify(value);
    on->SetActive(value != 0);
    off->SetActive(value == 0);
}

void AudioManager::ApplyMusic() {
    if (AudioSource* music = _music.get()) music->SetVolume(_volumeMusic * kMusicShare);
}

void AudioManager::Start() {
    IPrefsStore& prefs = world().prefs();
    _volume = Limit(prefs.GetFloat(PlayerStoreConsts::audio, PlayerStoreConsts::audioDefault));
    AudioListener::SetVolume(_volume);
    ShowWidgets(_audioOn.get(), _audioOff.get(), _audioSlider.get(), _volume);
    _volumeMusic = Limit(prefs.GetFloat(PlayerStoreConsts::music, PlayerStoreConsts::musicDefault));
    ApplyMusic();
    ShowWidgets(_audioMusicOn.get(), _audioMusicOff.get(), _audioMusicSlider.get(), _volumeMusic);
}

void AudioManager::UpdateVolume(float value) {
    // Unlike Limit, a value that is not finite is dropped here, and the current and stored levels
    // stay.
    if (!std::isfinite(value)) return;
    _volume = Mathf::Clamp01(value);
    world().prefs().SetFloat(PlayerStoreConsts::audio, _volume);
    world().prefs().Save();  // a kill right after the change keeps it
    AudioListener::SetVolume(_volume);
    ShowWidgets(_audioOn.get(), _audioOff.get(), _audioSlider.get(), _volume);
}

void AudioManager::UpdateMusicVolume(float value) {
    if (!std::isfinite(value)) return;
    _volumeMusic = Mathf::Clamp01(value);
    world().prefs().SetFloat(PlayerStoreConsts::music, _volumeMusic);
    world().prefs().Save();
    ApplyMusic();
    ShowWidgets(_audioMusicOn.get(), _audioMusicOff.get(), _audioMusicSlider.get(), _volumeMusic);
}

void AudioManager::SwitchVolume() { UpdateVolume(_volume == 0 ? 1.0f : 0.0f); }

// _volume keeps its level, so it no longer matches the listener until the next UpdateVolume or
// Start.
void AudioManager::MuteOnLoad() { AudioListener::SetVolume(0); }

}  // namespace brisko
