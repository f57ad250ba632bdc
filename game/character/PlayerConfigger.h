// Sets up a character that is not a networked player (the offline course) with the shared
// local-player set-up, then turns on its ground probe.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class CameraView;
class PlayerInput;
class RobloxController;

class PlayerConfigger : public Component {
public:
    TemplateRef TPSTemplate;
    TemplateRef FPSTemplate;
    Ref<GameObject> TPS;
    Ref<GameObject> FPS;
    /// Look actions of the desktop and the touch scheme, "Map/Action" in the input asset.
    std::string PCLook = "Player/Look";
    std::string MobileLook = "Player/Look";
    /// The keyboard-and-mouse map the offline set-up uses.
    std::string desktopActionMap = "Player";
    /// The wheel, which zooms the third-person camera.
    std::string zoomAction = "Player/Zoom";

    RobloxController* controller() const { return _controller.get(); }
    CameraView* cameraView() const { return _cameraView.get(); }
    PlayerInput* inputs() const { return _inputs.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:

    Ref<RobloxController> _controller;
    Ref<Transform> _cameraCenterTPS;
    Ref<Transform> _cameraCenterFPS;
    Ref<CameraView> _cameraView;
    Ref<PlayerInput> _inputs;
};

}  // namespace brisko
