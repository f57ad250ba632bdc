// The SDL2 audio device: the mixed stream is queued from the main thread, so no audio
// callback thread touches game state.
#pragma once

#include <memory>

#include "engine/audio/AudioMixer.h"

namespace brisko {

/// Opens the default output device; null (with a warning) when there is none, so the
/// caller keeps a null device.
std::unique_ptr<IAudioDevice> OpenSdlAudioDevice();

}  // namespace brisko
