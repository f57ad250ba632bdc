// Chooses between keyboard-and-mouse and touch play once the local character exists, and
// sets everything that depends on it in one place: the character's action map, the
// camera's cursor handling and sensitivity, the touch canvas, the settings screen's and
// the chat's touch flags, the cameras' look action and the ocean's material.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class CameraInputProvider;
class CameraView;
class MeshRenderer;
class PlayerInput;
class SettingScreen;

class InputSchemeSwitcher : public Component {
public:
    static inline Ref<InputSchemeSwitcher> Instance;

    /// The two schemes; ApplyScheme is what RequestingEnvironmentData ends in.
    enum class Scheme { Desktop, Touch };

    /// Stores the character's references; the look actions are "Map/Action" names in the
    /// input component's action set. Called by the player's set-up right after it made the
    /// cameras (offline and on the local networked player alike).
    void Init(CameraInputProvider* fpsInput, CameraInputProvider* tpsInput, PlayerInput* inputs,
              CameraView* cameraView, const std::string& pcLook, const std::string& mobileLook);
    /// Decides the scheme from the device kind and applies it. The device kind comes from
    /// the save store once its record has loaded; without a store nothing changes.
    void RequestingEnvironmentData();
    /// The decision for one device kind ("isDesktop", "isMobile", "isTablet"; anything
    /// else changes nothing unless _isMobileDebug is set).
    void ApplyDeviceKind(const std::string& deviceKind);
    /// Applies one scheme at once (the decision's last step).
    void ApplyScheme(Scheme scheme);

    /// The scheme last applied, if any (for the state dump and tests).
    bool applied() const { return _applied; }
    Scheme scheme() const { return _scheme; }

    bool _isMobileDebug = false;

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool HasAllReferences() const;

    Ref<PlayerInput> _inputs;
    Ref<CameraView> _cameraView;
    Ref<GameObject> _mobileInputCanvas;
    Ref<SettingScreen> _setting;
    Ref<CameraInputProvider> FPSInput;
    Ref<CameraInputProvider> TPSInput;
    std::string PCLook;
    std::string MobileLook;
    Ref<MeshRenderer> _ocean;
    std::string _oceanMTLPC;  // material names
    std::string _oceanMTLM;
    bool _applied = false;
    Scheme _scheme = Scheme::Desktop;
};

}  // namespace brisko
