/*
 * Builds short sounds from small tables of voices and shares finished clips by name. A lookup goes
 * to the map first, then tries to synthesise and store the sound, and otherwise reports the name
 * and returns null. Synthesis adds the voices into one buffer and limits the sum at the end. The
 * noise starts from a fixed seed, so a recipe gives the same samples each time at a given rate.
 */
#include "engine/audio/AudioClip.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/Math.h"

namespace brisko {

// Samples that are not finite become silence, since one of them would spoil whatever it is mixed
// with. A rate of zero or less falls back to the default, so dividing by the rate holds.
AudioClip::AudioClip(std::string name, int sampleRate, std::vector<float> samples)
    : _name(std::move(name)), _sampleRate(sampleRate > 0 ? sampleRate : kAudioSampleRate), _data(std::move(samples)) {
    for (float& s : _data)
        if (!std::isfinite(s)) s = 0.0f;
}

namespace {

/// A small recipe language: each sound is a sum of voices, each with a pitch sweep, a
/// noise share and an attack-decay envelope.
struct Voice {
    // The recipes fill these fields by position, so their order must not change. Times are in
    // seconds.
    float start = 0, duration = 0.1f;
    float freqFrom = 440, freqTo = 440;  // Hz, swept exponentially
    float noise = 0;                     // 0 = pure tone, 1 = pure noise
    float gain = 0.5f;
    float attack = 0.005f;
    float square = 0;                    // 0 = sine, 1 = square
};

// An xorshift generator. The state must not be zero, or it would stay zero; the result runs from
// about -1 to 1.
struct Noise {
    uint32_t state = 0x9e3779b9u;
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

/// A four-second loop: a plucked pentatonic tune in eighths over a bass in quarters; every
/// note ends by the loop's end, so it repeats without a click.
std::vector<Voice> MusicLoop() {
    static const float kTune[16] = {523, 659, 784, 659, 587, 784, 880, 784, 659, 587, 523, 587, 659, 523, 440, 392};
    static const float kBass[8] = {131, 131, 175, 175, 147, 147, 196, 196};
    std::vector<Voice> v;
    for (int i = 0; i < 16; ++i) v.push_back({0.25f * i, 0.25f, kTune[i], kTune[i], 0.0f, 0.16f, 0.004f, 0.15f});
    for (int i = 0; i < 8; ++i) v.push_back({0.5f * i, 0.5f, kBass[i], kBass[i], 0.0f, 0.2f, 0.01f, 0.35f});
    return v;
}

// An empty list means the name is unknown. In "coin" the second voice starts at 0.08, just as the
// first ends, so the sound lasts 0.38 s.
std::vector<Voice> Recipe(std::string_view name) {
    if (name == "music") return MusicLoop();
    if (name == "footstep") return {{0, 0.07f, 180, 90, 0.8f, 0.5f, 0.002f}};
    if (name == "jump") return {{0, 0.18f, 300, 720, 0.0f, 0.35f, 0.005f, 0.3f}};
    if (name == "landing") return {{0, 0.14f, 140, 60, 0.6f, 0.6f, 0.002f}};
    if (name == "bounce") return {{0, 0.28f, 220, 880, 0.0f, 0.4f, 0.003f, 0.5f}, {0.0f, 0.05f, 120, 80, 0.8f, 0.3f}};
    if (name == "coin") return {{0, 0.08f, 988, 988, 0, 0.35f, 0.002f, 1.0f}, {0.08f, 0.3f, 1319, 1319, 0, 0.35f, 0.002f, 1.0f}};
    if (name == "death") return {{0, 0.6f, 440, 110, 0.05f, 0.45f, 0.01f, 0.6f}};
    if (name == "click") return {{0, 0.025f, 2000, 1500, 0.3f, 0.4f, 0.001f}};
    if (name == "cannon") return {{0, 0.7f, 90, 30, 0.85f, 0.9f, 0.002f}, {0, 0.12f, 300, 60, 1.0f, 0.5f, 0.001f}};
    return {};
}

}  // namespace

const std::vector<std::string>& SynthesizedClipNames() {
    // Each name here needs a branch in Recipe, or synthesising it gives null.
    static const std::vector<std::string> names = {"footstep", "jump",  "landing", "bounce", "coin",
                                                   "death",    "click", "cannon",  "music"};
    return names;
}

AudioClipPtr SynthesizeClip(std::string_view name, int sampleRate) {
    auto voices = Recipe(name);
    if (voices.empty() || sampleRate <= 0) return nullptr;
    float total = 0;
    for (auto& v : voices) total = std::max(total, v.start + v.duration);
    std::vector<float> out(static_cast<size_t>(std::ceil(total * sampleRate)), 0.0f);
    // One generator serves all the voices in turn, and even pure tones draw from it, so changing
    // an early voice's duration alters the noise of later ones.
    Noise noise;
    for (auto& v : voices) {
        const size_t first = static_cast<size_t>(v.start * sampleRate);
        const size_t count = static_cast<size_t>(v.duration * sampleRate);
        double phase = 0;
        float low = 0;  // one-pole low-pass over the noise, so it thumps rather than hisses
        for (size_t i = 0; i < count && first + i < out.size(); ++i) {
            const float t = static_cast<float>(i) / sampleRate;
            const float u = t / v.duration;
            // Equal times give equal pitch ratios: "jump" from 300 to 720 Hz passes about 465
            // halfway. Both frequencies must be above zero.
            const float freq = v.freqFrom * std::pow(v.freqTo / v.freqFrom, u);
            // Summing the phase step by step keeps the wave unbroken while the pitch sweeps;
            // wrapping it keeps precision when it is cast to float.
            phase += freq / sampleRate;
            phase -= std::floor(phase);
            const float sine = std::sin(2.0f * kPi * static_cast<float>(phase));
            const float sq = sine >= 0 ? 1.0f : -1.0f;
            // Even at square 1 the tone keeps 40% of the sine.
            const float tone = sine + (sq - sine) * v.square * 0.6f;
            const float cut = Mathf::Clamp(freq * 8.0f / sampleRate, 0.02f, 1.0f);
            low += (noise.Next() - low) * cut;
            // A linear attack times a squared decay: a quarter of the level is left at u 0.5, and
            // almost none at the end, so the voice stops without a click.
            const float env = (t < v.attack ? t / v.attack : 1.0f) * std::pow(1.0f - u, 2.0f);
            out[first + i] += (tone * (1.0f - v.noise) + low * 2.0f * v.noise) * v.gain * env;
        }
    }
    // Overlapping voices can pass full scale: the gains of "cannon" add up to 1.4.
    for (float& s : out) s = Mathf::Clamp(s, -1.0f, 1.0f);
    return std::make_shared<AudioClip>(std::string(name), sampleRate, std::move(out));
}

namespace {
std::map<std::string, AudioClipPtr, std::less<>>& Clips() {
    // The transparent comparison lets a string_view be looked up without building a string.
    static std::map<std::string, AudioClipPtr, std::less<>> clips;
    return clips;
}
}  // namespace

AudioClipPtr AudioClips::Find(std::string_view name) {
    auto& clips = Clips();
    if (auto it = clips.find(name); it != clips.end()) return it->second;
    if (auto made = SynthesizeClip(name)) {
        clips.emplace(std::string(name), made);
        return made;
    }
    static std::set<std::string, std::less<>> reported;
    // Each unknown name is logged once, and after 64 names further ones are not logged, which
    // bounds the set.
    if (reported.size() < 64 && reported.insert(std::string(name)).second)
        Log::Error("No audio clip named \"{0}\"", name);
    return nullptr;
}

void AudioClips::Register(AudioClipPtr clip) {
    // Replaces a clip of the same name; holders of the old one keep it through their shared
    // pointer.
    if (clip && !clip->name().empty()) Clips()[clip->name()] = std::move(clip);
}

}  // namespace brisko
