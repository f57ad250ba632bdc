#include "engine/audio/SdlAudioDevice.h"

#include <SDL.h>

#include <vector>

#include "engine/core/Log.h"

namespace brisko {

namespace {

class SdlAudioDevice : public IAudioDevice {
public:
    explicit SdlAudioDevice(SDL_AudioDeviceID id) : _id(id) {}
    ~SdlAudioDevice() override {
        SDL_CloseAudioDevice(_id);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* name() const override { return "sdl"; }

    void Submit(const float* samples, size_t frames) override {
        const size_t queued = SDL_GetQueuedAudioSize(_id) / sizeof(float);
        // Frames are fed by game time; a queue running dry gets a cushion of silence, and
        // one running ahead of the speakers drops the frame rather than adding delay.
        if (queued == 0) {
            std::vector<float> cushion(kCushion, 0.0f);
            SDL_QueueAudio(_id, cushion.data(), static_cast<Uint32>(cushion.size() * sizeof(float)));
        } else if (queued > kMaxQueued) {
            return;
        }
        SDL_QueueAudio(_id, samples, static_cast<Uint32>(frames * sizeof(float)));
    }

private:
    static constexpr size_t kCushion = kAudioSampleRate / 20;  // 50 ms
    static constexpr size_t kMaxQueued = kAudioSampleRate / 5;  // 200 ms
    SDL_AudioDeviceID _id;
};

}  // namespace

std::unique_ptr<IAudioDevice> OpenSdlAudioDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning("No audio: {0}", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the hardware's format
    if (id == 0) {
        Log::Warning("No audio device: {0}", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(id, 0);
    Log::Info("Audio on {0}", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?");
    return std::make_unique<SdlAudioDevice>(id);
}

}  // namespace brisko
