// Sound on a scene object: one main voice (Play, Stop, loop) and any number of one-shots
// layered over it, all at the source's volume. The master volume is AudioListener's.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Engine.h"

namespace brisko {

/// The master volume over every source, 0..1, for the whole process.
class AudioListener : public Component {
public:
    static float volume() { return _volume; }
    /// Clamped to 0..1; a value that is not a number is refused and leaves the volume.
    static void SetVolume(float v);

private:
    static inline float _volume = 1.0f;
};

class AudioSystem;

class AudioSource : public Component {
public:
    bool loop = false;
    bool mute = false;
    /// Starts the clip each time the source starts running.
    bool playOnAwake = false;

    AudioClipPtr clip() const { return _clip; }
    void SetClip(AudioClipPtr clip);
    /// By name (AudioClips::Find); an unknown name leaves no clip.
    void SetClipByName(std::string name);

    float volume() const { return _volume; }
    /// Clamped to 0..1; a value that is not a number is refused and leaves the volume.
    void SetVolume(float v);

    /// Starts the clip from its beginning on the main voice (restarting it if it plays).
    void Play();
    /// Plays the clip once over whatever sounds, at volume × volumeScale.
    void PlayOneShot(AudioClipPtr clip, float volumeScale = 1.0f);
    void PlayOneShotByName(std::string clipName);
    /// Silences the main voice and the one-shots.
    void Stop();
    /// The main voice or a one-shot of this source is sounding.
    bool isPlaying() const { return _main.active || !_oneShots.empty(); }
    /// Seconds into the main voice's clip.
    float time() const;

    /// Adds this source's voices into out (frames mono samples at sampleRate) and moves
    /// them on; master is the listener volume. Used by the mixer.
    void MixInto(float* out, size_t frames, int sampleRate, float master);

    /// At most this many one-shots sound at once per source; the oldest gives way.
    static constexpr size_t kMaxOneShots = 16;

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Voice {
        AudioClipPtr clip;
        double position = 0;  // in clip samples
        float scale = 1.0f;
        bool loop = false;
        bool active = false;
    };
    /// Returns false once the voice has ended.
    static bool MixVoice(Voice& v, float* out, size_t frames, int sampleRate, float gain);
    bool Playable(const char* what) const;
    void Sounding();

    friend class AudioSystem;
    AudioSystem* _system = nullptr;  // the world's, from the first time the source plays
    bool _sounding = false;          // in that system's list of sources to mix

    std::string _clipName;
    AudioClipPtr _clip;
    float _volume = 1.0f;
    Voice _main;
    std::vector<Voice> _oneShots;
};

}  // namespace brisko
