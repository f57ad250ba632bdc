// Sound data: mono float samples at a sample rate. The game's short sounds are made in
// code (SynthesizeClip), so nothing is loaded from disk and every run sounds the same.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

class AudioClip {
public:
    AudioClip(std::string name, int sampleRate, std::vector<float> samples);

    const std::string& name() const { return _name; }
    int frequency() const { return _sampleRate; }
    size_t samples() const { return _data.size(); }
    float length() const { return _sampleRate > 0 ? static_cast<float>(_data.size()) / _sampleRate : 0.0f; }
    const std::vector<float>& data() const { return _data; }

private:
    std::string _name;
    int _sampleRate;
    std::vector<float> _data;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

/// Sample rate of the synthesised clips and of the mixer.
constexpr int kAudioSampleRate = 44100;

/// Names of the sounds made in code.
const std::vector<std::string>& SynthesizedClipNames();
/// A sound made in code: "footstep", "jump", "landing", "bounce", "coin", "death",
/// "click", "cannon". Null for any other name.
AudioClipPtr SynthesizeClip(std::string_view name, int sampleRate = kAudioSampleRate);

/// Clips by name: each synthesised sound is made once and shared, and clips registered
/// in code join them. Null (with an error logged once) for an unknown name.
class AudioClips {
public:
    static AudioClipPtr Find(std::string_view name);
    static void Register(AudioClipPtr clip);
};

}  // namespace brisko
