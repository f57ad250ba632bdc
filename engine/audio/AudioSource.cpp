/*
 * Plays a clip on a main voice with one-shots layered over it. Starting a sound only sets up a
 * voice and lists the source with the world's audio system; the mixer later calls MixInto, which
 * adds the samples and moves the positions on. Finished voices are removed there, and disabling
 * the source stops them all.
 */
#include "engine/audio/AudioSource.h"

#include <cmath>

#include "engine/audio/AudioMixer.h"

namespace brisko {

void AudioListener::SetVolume(float v) {
    if (std::isnan(v)) {
        Log::Warning("The master volume ignores a value that is not a number");
        return;
    }
    _volume = Mathf::Clamp01(v);
}

void AudioSource::SetClip(AudioClipPtr c) {
    // A voice already playing holds its own reference and goes on with the old clip until Play is
    // called.
    _clip = std::move(c);
    _clipName = _clip ? _clip->name() : std::string();
}

void AudioSource::SetClipByName(std::string n) {
    // The name is kept even when no clip is found, so Awake can look it up again.
    _clipName = std::move(n);
    _clip = _clipName.empty() ? nullptr : AudioClips::Find(_clipName);
}

void AudioSource::SetVolume(float v) {
    if (std::isnan(v)) {
        Log::Warning("AudioSource on {0} ignores a volume that is not a number", name());
        return;
    }
    _volume = Mathf::Clamp01(v);
}

bool AudioSource::Playable(const char* what) const {
    if (!isActiveAndEnabled()) {
        Log::Warning("AudioSource on {0}: cannot {1} while the source is not running", name(), what);
        return false;
    }
    return true;
}

void AudioSource::Play() {
    if (!Playable("play") || !_clip) return;
    // The loop flag is copied here, so changing it later takes effect at the next Play.
    _main = {_clip, 0.0, 1.0f, loop, true};
    Sounding();
}

void AudioSource::Sounding() {
    if (!_system) _system = &AudioSystem::For(world());
    // The flag prevents a second entry, which would mix the source and advance its voices twice
    // per frame.
    if (!_sounding) {
        _sounding = true;
        _system->_sounding.emplace_back(this);
    }
}

void AudioSource::PlayOneShot(AudioClipPtr c, float volumeScale) {
    if (!Playable("play a one-shot") || !c) return;
    // New one-shots go to the back, so the front is the oldest.
    if (_oneShots.size() >= kMaxOneShots) _oneShots.erase(_oneShots.begin());
    _oneShots.push_back({std::move(c), 0.0, std::isnan(volumeScale) ? 0.0f : volumeScale, false, true});
    Sounding();
}

void AudioSource::PlayOneShotByName(std::string clipName) { PlayOneShot(AudioClips::Find(clipName)); }

// The source stays on the sounding list until the next Advance finds it is not playing.
void AudioSource::Stop() {
    _main = {};
    _oneShots.clear();
}

float AudioSource::time() const {
    if (!_main.active || !_main.clip) return 0.0f;
    return static_cast<float>(_main.position / _main.clip->frequency());
}

bool AudioSource::MixVoice(Voice& v, float* out, size_t frames, int sampleRate, float gain) {
    const auto& data = v.clip->data();
    const size_t n = data.size();
    if (n == 0) return false;
    // Clip samples per output frame: a 22050 Hz clip at 44100 Hz moves 0.5 each time.
    const double step = static_cast<double>(v.clip->frequency()) / sampleRate;
    for (size_t i = 0; i < frames; ++i) {
        if (v.position >= static_cast<double>(n)) {
            if (!v.loop) return false;
            // Wrapping keeps the fraction, so the loop stays in time: 100.5 in a clip of 100
            // becomes 0.5.
            v.position = std::fmod(v.position, static_cast<double>(n));
        }
        const size_t at = static_cast<size_t>(v.position);
        const float frac = static_cast<float>(v.position - static_cast<double>(at));
        const float a = data[at];
        // The last sample blends into the first when looping, and into silence otherwise.
        const float b = at + 1 < n ? data[at + 1] : (v.loop ? data[0] : 0.0f);
        out[i] += (a + (b - a) * frac) * gain;
        v.position += step;
    }
    // Checked again after the last frame, so a voice that ends exactly here is removed now and not
    // a call later.
    if (v.position >= static_cast<double>(n)) {
        if (!v.loop) return false;
        v.position = std::fmod(v.position, static_cast<double>(n));
    }
    return true;
}

void AudioSource::MixInto(float* out, size_t frames, int sampleRate, float master) {
    // A muted source is mixed at gain 0, so its voices still move on and end on time.
    if (_main.active && !MixVoice(_main, out, frames, sampleRate, AudioMixer::Gain(_volume, 1.0f, master, mute)))
        _main = {};
    for (size_t i = 0; i < _oneShots.size();) {
        if (MixVoice(_oneShots[i], out, frames, sampleRate, AudioMixer::Gain(_volume, _oneShots[i].scale, master, mute)))
            ++i;
        else
            _oneShots.erase(_oneShots.begin() + static_cast<long>(i));
    }
}

void AudioSource::Awake() {
    if (!_clip && !_clipName.empty()) _clip = AudioClips::Find(_clipName);
}

void AudioSource::OnEnable() {
    AudioSystem::For(world()).Add(*this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
    // Uses GetSystem and not For, so disabling a source does not create an audio system.
    if (auto* sys = world().GetSystem<AudioSystem>()) sys->Remove(*this);
}

void AudioSource::Fields(FieldVisitor& v) {
    std::string before = _clipName;
    v("clip", _clipName);
    // An unchanged name keeps the current clip, which may have been set directly and not be
    // findable by name.
    if (v.mode() == FieldVisitor::Mode::Read && _clipName != before) _clip = nullptr;  // resolved in Awake
    float vol = _volume;
    v("volume", vol);
    // Loaded values skip SetVolume, so the same limits are applied here; NaN keeps the old volume.
    if (v.mode() == FieldVisitor::Mode::Read) _volume = std::isnan(vol) ? _volume : Mathf::Clamp01(vol);
    v("loop", loop);
    v("mute", mute);
    v("playOnAwake", playOnAwake);
}

}  // namespace brisko
