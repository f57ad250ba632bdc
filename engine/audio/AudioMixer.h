// Mixing sources into one mono stream, and the devices that take it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"

namespace brisko {

class AudioMixer {
public:
    /// What a voice of a source is heard at: source volume × one-shot scale × master,
    /// each limited to 0..1; a muted source is silent.
    static float Gain(float sourceVolume, float voiceScale, float master, bool mute);
    /// Mixes the sources' voices into out (cleared first), then clips it to -1..1.
    static void Mix(const std::vector<AudioSource*>& sources, float master, float* out, size_t frames,
                    int sampleRate = kAudioSampleRate);
};

/// Takes the mixed stream. Devices are fed on the main thread, once a frame.
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    virtual const char* name() const = 0;
    virtual int sampleRate() const { return kAudioSampleRate; }
    virtual void Submit(const float* samples, size_t frames) = 0;
};

/// Headless: the stream goes nowhere, but it is counted.
class NullAudioDevice : public IAudioDevice {
public:
    const char* name() const override { return "null"; }
    void Submit(const float* samples, size_t frames) override;
    size_t framesSubmitted() const { return _frames; }
    float peak() const { return _peak; }

private:
    size_t _frames = 0;
    float _peak = 0;
};

/// The world's audio: the running sources, mixed at the end of each frame for the
/// frame's unscaled time and handed to the device. Made on demand with a null device.
class AudioSystem : public WorldSystem {
public:
    explicit AudioSystem(std::unique_ptr<IAudioDevice> device = nullptr);
    /// The world's audio system, added (with a null device) when it has none.
    static AudioSystem& For(World& world);

    void SetDevice(std::unique_ptr<IAudioDevice> device);
    IAudioDevice& device() { return *_device; }

    void Add(AudioSource& source);
    void Remove(AudioSource& source);
    size_t SourceCount() const { return _sources.size(); }

    /// Mixes and submits the frames owed for dt seconds (fractions carry over).
    void Advance(double dt);
    void Render(World& world) override;

private:
    std::unique_ptr<IAudioDevice> _device;
    friend class AudioSource;
    std::vector<Ref<AudioSource>> _sources;
    // The sources that started a voice and may still sound: only they are mixed, so a
    // world of many quiet sources does not visit each one every frame.
    std::vector<Ref<AudioSource>> _sounding;
    std::vector<AudioSource*> _live;
    std::vector<float> _buffer;
    double _owed = 0;
    double _lastTime = -1;
};

}  // namespace brisko
