/*
 * Enters the audio components in the shared registry under string names, so renaming a C++ method
 * leaves the name used by wiring unchanged.
 */
#include "engine/audio/AudioTypes.h"

#include "engine/audio/AudioSource.h"

namespace brisko {

void RegisterAudioTypes() {
    auto& r = ComponentRegistry::Get();
    // PlayOneShot is bound to PlayOneShotByName; SetEnabled comes from the base class.
    r.Register<AudioSource>("AudioSource")
        .Method("Play", &AudioSource::Play)
        .Method("Stop", &AudioSource::Stop)
        .Method("PlayOneShot", &AudioSource::PlayOneShotByName)
        .Method("SetVolume", &AudioSource::SetVolume)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<AudioListener>("AudioListener");
}

}  // namespace brisko
