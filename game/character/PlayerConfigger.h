// Sets up a character that is not a networked player (the offline course): its cameras,
// its view, the sensitivity manager, the look actions and the menu key.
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
    std::string MobileLook = "PlayerMobile/Look";
    /// The keyboard-and-mouse map the offline set-up uses.
    std::string desktopActionMap = "Player";
    /// The wheel, which zooms the third-person camera.
    std::string zoomAction = "Player/Zoom";

    /// Set-up steps that belong to components of other subsystems; each is skipped while
    /// its component is absent. The scheme switcher, the course manager and the settings
    /// screen install theirs when they exist.
    static inline std::function<void(PlayerConfigger&)> schemeHook;
    static inline std::function<void(PlayerConfigger&)> courseHook;
    static inline std::function<void(PlayerConfigger&)> settingsHook;

    RobloxController* controller() const { return _controller.get(); }
    CameraView* cameraView() const { return _cameraView.get(); }
    PlayerInput* inputs() const { return _inputs.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    GameObject* MakeCamera(const TemplateRef& tpl, const Ref<Transform>& follow, const char* name);
    void ConnectLook(GameObject* camera);
    void ConnectZoom(GameObject* camera);

    Ref<RobloxController> _controller;
    Ref<Transform> _cameraCenterTPS;
    Ref<Transform> _cameraCenterFPS;
    Ref<CameraView> _cameraView;
    Ref<PlayerInput> _inputs;
};

}  // namespace brisko
