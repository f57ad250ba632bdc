// The camera views of the player's character: first and third person on the camera rig,
// look sensitivity from the settings, wheel zoom, cursor handling and body hiding.
#pragma once

#include <vector>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Engine.h"
#include "engine/input/Cursor.h"
#include "engine/input/InputActions.h"

namespace brisko {

class MeshRenderer;
class Slider;

enum class ViewState { Transition = 0, FPS = 1, TrdPS = 2 };
const char* ToString(ViewState v);

class CameraView : public Component {
public:
    static inline Ref<CameraView> Instance;

    Ref<GameObject> CamNode1;
    Ref<GameObject> CameraFVP;
    Ref<GameObject> CameraThrdVP;
    Ref<VirtualCamera> vcam;
    int PriorityBoostAmount = 10;
    Ref<Transform> model;

    ViewState VState() const { return _vState; }
    float mouseSensitivity() const { return _mouseSensitivity; }
    Vector2 axisLook() const { return _axisLook; }
    bool isMoving() const { return _isMoving; }

    void Init(GameObject* cameraFVP, GameObject* cameraThrdVP);
    void SetSensitivity(float sliderSensitivityValue);
    void SetViewParam(bool lockMouse, float mouseSensitivity);
    void SwitchView(const CallbackContext& context);
    void SetFPSView();
    void Set3rdView();
    void SetModel(Transform* newModel);
    void OnLook(const CallbackContext& context);
    void OnMove(const CallbackContext& context);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void PassSensitivityToRigs(float value);

    Ref<Transform> _playerCamera;
    std::vector<Ref<MeshRenderer>> _renderers;
    float _mouseSensitivity = 300.0f;
    float _mouseSensitivityBase = 300.0f;
    bool _lockMouse = false;
    CursorLockMode _defaultCursorState = CursorLockMode::None;
    Vector2 _axisLook{};
    bool _cursorLocked = true;
    ViewState _vState = ViewState::TrdPS;
    bool _isMoving = false;
    float _sliderSensitivityValue = 0.0f;
};

/// Turning speed of one virtual camera: the aim's maximum speeds follow the sensitivity,
/// and drop to 0 while an overlay is up.
class CamRigRotation : public Component {
public:
    Vector2 maxRotateSpeed{};
    Ref<PanTiltAim> lookBase;
    Ref<VirtualCamera> vcam;
    float cval = 0.0f;

    void SetSensitivity(float val);
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bool FindAim();
    void Apply(bool frozen);
};

/// Wheel zoom of the third-person camera: distance within bounds, offsets following it.
class CamRigZoom : public Component {
public:
    Ref<VirtualCamera> cinemaCamera;
    Ref<FramingBody> componentBase;
    Vector2 zoomBound{};
    Vector2 zoomOffset{};
    Vector2 zoomHeight{};
    float mouseDelta = 0.0f;
    bool invertMouse = false;
    int invertvalue = 1;
    float zoomSpeed = 0.001f;

    void OnZoom(const CallbackContext& context);
    void InitMobile(bool mobile) { _isMobile = mobile; }
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;

private:
    bool _isMobile = false;
};

/// The sensitivity slider of the settings screen and its stored value.
class MouseSensitivityManager : public Component {
public:
    static inline Ref<MouseSensitivityManager> Instance;
    static constexpr float kDefaultSensitivity = 0.25f;

    Ref<CameraView> _cameraView;

    float SliderValue() const { return _sliderValue; }
    void UpdateValue(float value);
    void Init(CameraView* cameraView) { _cameraView = Ref<CameraView>(cameraView); }

    /// The stored sensitivity, or the default.
    static float StoredSensitivity(World& world);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Ref<Slider> _slider;
    float _sliderValue = kDefaultSensitivity;
};

/// A self-contained mouse look: pitches its own object, turns a body about its up axis.
class CameraLook : public Component {
public:
    void OnMouseLookX(const CallbackContext& context);
    void OnMouseLookY(const CallbackContext& context);
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    float _mouseSensitivity = 100.0f;
    Ref<Transform> _playerBody;
    Vector2 _minMaxAngle{-90, 90};
    Vector2 _mouse{};
    float _xRotation = 0.0f;
    float _yRotation = 0.0f;
};

}  // namespace brisko
