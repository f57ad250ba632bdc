#pragma once

namespace brisko {
/// Registers AudioSource and AudioListener for scenes and wiring.
void RegisterAudioTypes();
}  // namespace brisko
