#pragma once

namespace brisko {
/// Registers the camera rig's components for scenes and wiring.
void RegisterCameraTypes();
}  // namespace brisko
