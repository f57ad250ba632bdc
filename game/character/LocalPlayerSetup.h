// The set-up of the character the local player steers, shared by the offline course and
// the networked player: the sensitivity manager gets the camera view, the two virtual
// cameras are made and follow the character, the view and the control scheme start, the
// course gets the character and the settings screen its menu key. Steps whose component
// is absent are skipped.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class CameraView;
class PlayerInput;
class RobloxController;

/// What the set-up works on, and what it made (the cameras).
struct LocalCharacter {
    RobloxController* motor = nullptr;
    CameraView* cameraView = nullptr;
    PlayerInput* inputs = nullptr;
    Transform* cameraCenterTPS = nullptr;
    Transform* cameraCenterFPS = nullptr;
    TemplateRef TPSTemplate;
    TemplateRef FPSTemplate;
    /// Look actions of the desktop and the touch scheme, "Map/Action" in the input asset.
    std::string PCLook = "Player/Look";
    std::string MobileLook = "Player/Look";
    /// The map the character uses when no scheme switcher chooses one.
    std::string desktopActionMap = "Player";
    /// The wheel, which zooms the third-person camera.
    std::string zoomAction = "Player/Zoom";
    bool online = false;

    GameObject* TPS = nullptr;
    GameObject* FPS = nullptr;
};

struct LocalPlayerSetup {
    /// Runs the shared steps in order; fills c.TPS and c.FPS.
    static void Run(World& world, LocalCharacter& c);
    /// Points a camera's input provider at the look action (a scheme switcher uses it too).
    static void ConnectLook(GameObject* camera, PlayerInput* input, const std::string& action);
};

}  // namespace brisko
