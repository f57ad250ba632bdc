#pragma once

namespace brisko {
/// Registers Animator and BlockCharacterPose for scenes and wiring.
void RegisterAnimTypes();
}  // namespace brisko
