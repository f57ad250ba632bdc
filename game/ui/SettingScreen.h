// The settings screen: opened and closed with the menu key, one of the overlays that hold
// gameplay input. The component sits on the screen's own object and starts it closed.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Camera;

class SettingScreen : public Component {
public:
    static inline Ref<SettingScreen> Instance;

    Event<> OnStateSwitched;
    /// Touch device: the close button shows once the screen has been open _time seconds.
    /// The control scheme switch sets it directly.
    bool _isMobile = false;

    /// Instance exists and its object is active.
    static bool IsActive();

    /// Opens or closes the screen; ignored while the chat input is open.
    void SwitchScreenState();
    void SetIsMobile(bool isMobile) { _isMobile = isMobile; }
    float timeOpen() const { return _timeCur; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ShowCamera(bool shown);

    Ref<Camera> _camera;
    Ref<GameObject> _escButton;
    float _time = 0.5f;
    float _timeCur = 0.0f;
};

}  // namespace brisko
