/*
 * Enters the camera rig's components in the shared registry, each under its class name, together
 * with the methods that wiring may call.
 */
#include "engine/camera/CameraTypes.h"

#include "engine/camera/CameraBrain.h"

namespace brisko {

void RegisterCameraTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<VirtualCamera>("VirtualCamera")
        .Method("SetPriority", &VirtualCamera::SetPriority)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<PanTiltAim>("PanTiltAim").Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<FramingBody>("FramingBody").Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<CameraInputProvider>("CameraInputProvider").Inherited<Component>("SetEnabled", &Component::SetEnabled);
    // No methods are listed here, so unlike the others the brain does not offer SetEnabled to
    // wiring.
    r.Register<CameraBrain>("CameraBrain");
}

}  // namespace brisko
