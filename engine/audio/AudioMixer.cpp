/*
 * Turns elapsed time into mixed samples for an audio device. Each render measures the time since
 * the last one, converts it to whole frames, drops sources that have gone quiet, mixes the rest
 * and submits the buffer. Sources put themselves on the sounding list when they start a voice, and
 * Advance takes them off.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace brisko {

float AudioMixer::Gain(float sourceVolume, float voiceScale, float master, bool mute) {
    if (mute) return 0.0f;
    // NaN is tested first because clamping need not remove it.
    auto unit = [](float v) { return std::isnan(v) ? 0.0f : Mathf::Clamp01(v); };
    return unit(sourceVolume) * unit(voiceScale) * unit(master);
}

void AudioMixer::Mix(const std::vector<AudioSource*>& sources, float master, float* out, size_t frames, int sampleRate) {
    std::fill(out, out + frames, 0.0f);
    for (auto* s : sources) s->MixInto(out, frames, sampleRate, master);
    // Clipping waits until every source is added, so loud parts that cancel out are not distorted.
    for (size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void NullAudioDevice::Submit(const float* samples, size_t frames) {
    _frames += frames;
    for (size_t i = 0; i < frames; ++i) _peak = std::max(_peak, std::fabs(samples[i]));
}

AudioSystem::AudioSystem(std::unique_ptr<IAudioDevice> device)
    : _device(device ? std::move(device) : std::make_unique<NullAudioDevice>()) {}

AudioSystem& AudioSystem::For(World& world) {
    if (auto* s = world.GetSystem<AudioSystem>()) return *s;
    return *world.AddSystem(std::make_unique<AudioSystem>());
}

void AudioSystem::SetDevice(std::unique_ptr<IAudioDevice> device) {
    _device = device ? std::move(device) : std::make_unique<NullAudioDevice>();
    // The carried fraction was counted at the old device's rate.
    _owed = 0;
}

void AudioSystem::Add(AudioSource& source) {
    for (auto& s : _sources)
        if (s.get() == &source) return;
    _sources.emplace_back(&source);
}

void AudioSystem::Remove(AudioSource& source) {
    // Also sweeps out references whose source is gone.
    std::erase_if(_sources, [&](const Ref<AudioSource>& s) { return !s || s.get() == &source; });
}

void AudioSystem::Advance(double dt) {
    if (!std::isfinite(dt) || dt <= 0) return;
    const int rate = _device->sampleRate();
    _owed += dt * rate;
    // The small allowance stops a rounding error such as 734.99999 from losing a frame. For 736.47
    // owed, 736 are mixed and 0.47 carries over.
    auto frames = static_cast<size_t>(std::floor(_owed + 1e-4));
    _owed = std::max(0.0, _owed - static_cast<double>(frames));
    // At most one second is mixed; the rest was already taken off the debt, so it is dropped.
    frames = std::min<size_t>(frames, static_cast<size_t>(rate));  // a stall is not made up
    if (frames == 0) return;

    _live.clear();
    for (size_t i = 0; i < _sounding.size();) {
        AudioSource* s = _sounding[i].get();
        if (s && s->isActiveAndEnabled() && s->isPlaying()) {
            _live.push_back(s);
            ++i;
            continue;
        }
        // Must be cleared with the removal, or the next Play would not list the source again and
        // it would stay silent.
        if (s) s->_sounding = false;
        _sounding.erase(_sounding.begin() + static_cast<long>(i));  // keeps the mixing order
    }
    _buffer.resize(frames);
    AudioMixer::Mix(_live, AudioListener::volume(), _buffer.data(), frames, rate);
    _device->Submit(_buffer.data(), frames);
}

void AudioSystem::Render(World& world) {
    // The double clock, so that frame after frame the sample count stays exact.
    const double now = world.time().unscaledTime;
    // The first render has no earlier time to subtract, so it uses the frame's own delta.
    const double dt = _lastTime >= 0 ? now - _lastTime : world.time().unscaledDeltaTime;
    _lastTime = now;
    Advance(dt);
}

}  // namespace brisko
