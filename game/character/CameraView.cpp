/*
 * Controls the player's cameras: view switching, cursor lock, look speed, zoom and a simple mouse
 * look. The look sensitivity starts in the preferences, is held by MouseSensitivityManager and
 * goes through CameraView to the rotation rigs of both cameras, which turn it into axis speeds.
 * CameraView also aligns its own transform with the main camera and hides the model when the
 * camera is very close. Zoom input is gathered in a callback and applied in Update. CameraLook
 * stands apart, with its own sensitivity and angles.
 */
#include "game/character/CameraView.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/core/GameHooks.h"
#include "game/core/OverlayGate.h"

namespace brisko {

namespace {
const char* kSensitivityKey = "sensitivity";

// Null both for a missing camera and for one without a rig, so callers test a single result.
CamRigRotation* RigOf(const Ref<GameObject>& cam) {
    GameObject* go = cam.get();
    return go ? go->GetComponent<CamRigRotation>() : nullptr;
}
}  // namespace

const char* ToString(ViewState v) {
    switch (v) {
        case ViewState::Transition: return "Transition";
        case ViewState::FPS: return "FPS";
        case ViewState::TrdPS: return "TrdPS";
    }
    return "?";
}

// --- CameraView -------------------------------------------------------------------------

void CameraView::Fields(FieldVisitor& v) {
    v("_playerCamera", _playerCamera);
    v("_renderers", _renderers);
    v("_mouseSensitivity", _mouseSensitivity);
    v("_mouseSensitivityBase", _mouseSensitivityBase);
    v("_lockMouse", _lockMouse);
    v("CameraFVP", CameraFVP);
    v("CameraThrdVP", CameraThrdVP);
    v("PriorityBoostAmount", PriorityBoostAmount);
}

void CameraView::Awake() { PublishNewest(Instance, this); }

void CameraView::OnDestroy() { ClearIfSelf(Instance, this); }

void CameraView::Start() {
    if (_lockMouse) {
        // Remembered before locking, because Update returns to this state whenever the pointer has
        // to be free.
        _defaultCursorState = Cursor::lockState;
        Cursor::lockState = CursorLockMode::Locked;
    }
    if (Camera* main = Camera::Main(world())) CamNode1 = Ref<GameObject>(&main->gameObject());
    // Done before the sensitivity is set, so that value can go straight to the rigs; without both
    // cameras it waits in _sliderSensitivityValue for a later Init.
    if (CameraFVP && CameraThrdVP) Init(CameraFVP.get(), CameraThrdVP.get());
    // A view that starts before the manager still gets the stored sensitivity.
    MouseSensitivityManager* manager = MouseSensitivityManager::Instance.get();
    SetSensitivity(manager ? manager->SliderValue() : MouseSensitivityManager::StoredSensitivity(world()));
}

void CameraView::Update() {
    GameObject* camObj = CamNode1.get();
    // A missing main camera is handled like an open overlay: the cursor is released, and turning
    // and hiding are skipped.
    if (OverlayGate::All() || !camObj) {
        Cursor::lockState = _defaultCursorState;
        return;
    }
    if (GameHooks::PointerWanted())
        Cursor::lockState = _defaultCursorState;
    else if (_lockMouse)
        Cursor::lockState = CursorLockMode::Locked;
    const Vector3 own = transform().eulerAngles();
    // Only the camera's yaw is copied. Taking its pitch as well would tip the player over when
    // looking up or down.
    transform().SetRotation(Quaternion::Euler(own.x, camObj->transform().eulerAngles().y, own.z));
    if (Transform* point = _playerCamera.get()) {
        // Hiding depends on distance, not on the view state, so a third-person camera pushed
        // closer than 1 unit hides the model too.
        const bool inside = (point->position() - camObj->transform().position()).magnitude() < 1.0f;
        for (auto& r : _renderers)
            if (MeshRenderer* mr = r.get()) mr->SetEnabled(!inside);
    }
}

void CameraView::Init(GameObject* cameraFVP, GameObject* cameraThrdVP) {
    CameraFVP = Ref<GameObject>(cameraFVP);
    CameraThrdVP = Ref<GameObject>(cameraThrdVP);
    // Just the first-person camera is kept here: switching views raises or lowers its priority and
    // leaves the other camera's alone.
    vcam = Ref<VirtualCamera>(cameraFVP ? cameraFVP->GetComponent<VirtualCamera>() : nullptr);
    // Hands on a sensitivity that arrived before the cameras were known.
    PassSensitivityToRigs(_sliderSensitivityValue);
    Set3rdView();
}

void CameraView::PassSensitivityToRigs(float value) {
    if (CamRigRotation* r = RigOf(CameraFVP)) r->SetSensitivity(value);
    if (CamRigRotation* r = RigOf(CameraThrdVP)) r->SetSensitivity(value);
}

void CameraView::SetSensitivity(float sliderSensitivityValue) {
    // The rigs receive the plain slider value, not this product, since they multiply it by their
    // own maximum speeds.
    _mouseSensitivity = _mouseSensitivityBase * sliderSensitivityValue;
    if (CameraFVP && CameraThrdVP)
        PassSensitivityToRigs(sliderSensitivityValue);
    else
        _sliderSensitivityValue = sliderSensitivityValue;
}

void CameraView::SetViewParam(bool lockMouse, float mouseSensitivity) {
    _lockMouse = lockMouse;
    // The new base reaches _mouseSensitivity at the next SetSensitivity call.
    _mouseSensitivityBase = mouseSensitivity;
}

void CameraView::SwitchView(const CallbackContext& context) {
    // An input action also reports later phases of the same press; reacting to the start alone
    // gives one switch per press. In the Transition state a press does nothing.
    if (!context.started()) return;
    if (_vState == ViewState::FPS)
        Set3rdView();
    else if (_vState == ViewState::TrdPS)
        SetFPSView();
}

void CameraView::SetFPSView() {
    // The comparison keeps repeated calls from stacking boosts. With a boost of 10 and a priority
    // of 5 the first call gives 15 and a second changes nothing; Set3rdView brings 15 back to 5
    // and then also stops. This relies on a base priority above 0 and below the boost.
    if (VirtualCamera* cam = vcam.get(); cam && cam->priority < PriorityBoostAmount) cam->priority += PriorityBoostAmount;
    _vState = ViewState::FPS;
}

void CameraView::Set3rdView() {
    if (VirtualCamera* cam = vcam.get(); cam && cam->priority > PriorityBoostAmount) cam->priority -= PriorityBoostAmount;
    _vState = ViewState::TrdPS;
}

void CameraView::SetModel(Transform* newModel) {
    model = Ref<Transform>(newModel);
    // The former model's renderers are dropped, so Update no longer switches them on and off.
    _renderers = {};
}

void CameraView::OnLook(const CallbackContext& context) {
    _axisLook = _cursorLocked ? context.ReadValue<Vector2>() : Vector2{};
}

void CameraView::OnMove(const CallbackContext& context) {
    if (context.started()) _isMoving = true;
    if (context.canceled()) _isMoving = false;
}

// --- CamRigRotation ---------------------------------------------------------------------

void CamRigRotation::Fields(FieldVisitor& v) {
    v("maxRotateSpeed", maxRotateSpeed);
    v("vcam", vcam);
}

// An assigned camera takes precedence over one on the same object. The result is false when no aim
// is found, and lookBase is then empty.
bool CamRigRotation::FindAim() {
    VirtualCamera* cam = vcam.get();
    if (!cam) cam = GetComponent<VirtualCamera>();
    lookBase = Ref<PanTiltAim>(cam ? cam->GetPanTiltAim() : nullptr);
    return static_cast<bool>(lookBase);
}

void CamRigRotation::Awake() {
    // A rig without an aim has nothing to drive, so it switches itself off.
    if (!FindAim()) SetEnabled(false);
}

void CamRigRotation::Start() { FindAim(); }

void CamRigRotation::Apply(bool frozen) {
    PanTiltAim* aim = lookBase.get();
    if (!aim) return;
    // Freezing sets the speed limits to 0 and leaves cval alone, so the old speed returns when the
    // overlay closes. With cval 0.5 and a maximum of 300 the limit is 150.
    aim->verticalAxis.maxSpeed = frozen ? 0.0f : cval * maxRotateSpeed.y;
    aim->horizontalAxis.maxSpeed = frozen ? 0.0f : cval * maxRotateSpeed.x;
}

// Rewritten per frame, so a sensitivity change made under an open overlay is frozen again at the
// next Update.
void CamRigRotation::Update() { Apply(OverlayGate::All()); }

void CamRigRotation::SetSensitivity(float val) {
    // May be called before Awake has found the aim, hence the search here. If there is still none,
    // the value is dropped and cval stays as it was.
    if (!lookBase && !FindAim()) return;
    cval = val;
    Apply(false);
}

// --- CamRigZoom -------------------------------------------------------------------------

void CamRigZoom::Fields(FieldVisitor& v) {
    v("zoomBound", zoomBound);
    v("zoomOffset", zoomOffset);
    v("zoomHeight", zoomHeight);
    v("invertMouse", invertMouse);
    v("zoomSpeed", zoomSpeed);
}

void CamRigZoom::Awake() {
    cinemaCamera = Ref<VirtualCamera>(GetComponent<VirtualCamera>());
    componentBase = Ref<FramingBody>(GetComponent<FramingBody>());
    if (invertMouse) invertvalue = -1;
}

void CamRigZoom::OnZoom(const CallbackContext& context) {
    if (_isMobile) return;
    const float y = context.ReadValue<Vector2>().y;
    // Summed, because several scroll events can arrive before Update uses the total and clears it.
    // A non-finite value is left out, as it would spoil the sum.
    if (std::isfinite(y)) mouseDelta += y * zoomSpeed * static_cast<float>(invertvalue);
}

namespace {
/// Between the smaller and the larger end, whichever way the range is written.
float ClampBetween(float v, float a, float b) { return Mathf::Clamp(v, std::min(a, b), std::max(a, b)); }
}  // namespace

void CamRigZoom::Update() {
    FramingBody* body = componentBase.get();
    // While the body is missing, the collected scroll is kept.
    if (mouseDelta == 0 || !body) return;
    // For example, with a range of 2 to 10, a distance of 4 and a delta of 2 give 6.
    const float distance = ClampBetween(body->cameraDistance + mouseDelta, zoomBound.x, zoomBound.y);
    body->cameraDistance = distance;
    mouseDelta = 0;
    const float span = zoomBound.y - zoomBound.x;
    // Position within the range, which also works when it is written backwards: distance 6 gives
    // 0.5 for 2 to 10 and for 10 to 2. Equal ends would divide by zero, so they use 0, the first
    // end of both offsets.
    const float t = span != 0 ? (distance - zoomBound.x) / span : 0.0f;
    Vector3 offset = body->trackedObjectOffset;
    // The side and height offsets follow the zoom: at t = 0.5 a range of 0 to 1 gives 0.5. The z
    // offset is left unchanged.
    offset.x = ClampBetween(zoomOffset.x + (zoomOffset.y - zoomOffset.x) * t, zoomOffset.x, zoomOffset.y);
    offset.y = ClampBetween(zoomHeight.x + t * (zoomHeight.y - zoomHeight.x), zoomHeight.x, zoomHeight.y);
    body->trackedObjectOffset = offset;
}

// --- MouseSensitivityManager ------------------------------------------------------------

float MouseSensitivityManager::StoredSensitivity(World& world) {
    const float v = world.prefs().GetFloat(kSensitivityKey, kDefaultSensitivity);
    // A damaged stored number falls back to the default instead of spreading into the axis speeds.
    return std::isfinite(v) ? v : kDefaultSensitivity;
}

void MouseSensitivityManager::Fields(FieldVisitor& v) {
    v("_cameraView", _cameraView);
    v("_slider", _slider);
}

void MouseSensitivityManager::Awake() {
    PublishNewest(Instance, this);
    // Loaded at once, so a camera view that starts first does not read 0.
    _sliderValue = StoredSensitivity(world());
}

void MouseSensitivityManager::OnDestroy() { ClearIfSelf(Instance, this); }

void MouseSensitivityManager::Start() {
    _sliderValue = StoredSensitivity(world());
    // Set silently, since loading the stored value is not a change by the player.
    if (Slider* s = _slider.get()) s->SetValueWithoutNotify(_sliderValue);
}

void MouseSensitivityManager::UpdateValue(float value) {
    // Refused before anything is stored, so a bad value reaches neither the preferences nor the
    // cameras.
    if (!std::isfinite(value)) return;
    _sliderValue = value;
    world().prefs().SetFloat(kSensitivityKey, value);
    world().prefs().Save();  // a kill right after the change keeps it
    // Without a view the value is still saved, and a camera view that starts later picks it up.
    if (CameraView* view = _cameraView.get()) {
        if (Slider* s = _slider.get()) s->SetValueWithoutNotify(value);
        view->SetSensitivity(value);
    }
}

// --- CameraLook -------------------------------------------------------------------------

void CameraLook::Fields(FieldVisitor& v) {
    v("_mouseSensitivity", _mouseSensitivity);
    v("_playerBody", _playerBody);
    v("_minMaxAngle", _minMaxAngle);
}

void CameraLook::Start() { Cursor::lockState = CursorLockMode::Locked; }

// The two axes arrive as separate events, and the last value of each is used until another comes.
void CameraLook::OnMouseLookX(const CallbackContext& context) { _mouse.x = context.ReadValue<float>(); }

void CameraLook::OnMouseLookY(const CallbackContext& context) { _mouse.y = context.ReadValue<float>(); }

void CameraLook::Update() {
    const float dt = Time::deltaTime();
    // Pitch is accumulated and clamped, while yaw is just this frame's step, added by Rotate. With
    // limits of -80 and 80, a pitch of 79, mouse y of -10, sensitivity 20 and 0.02 s give 83, held
    // at 80.
    _xRotation = ClampBetween(_xRotation - _mouse.y * _mouseSensitivity * dt, _minMaxAngle.x, _minMaxAngle.y);
    _yRotation = _mouse.x * _mouseSensitivity * dt;
    // Pitch turns this object and yaw turns the body, so looking up or down does not tilt the
    // body.
    transform().SetLocalRotation(Quaternion::Euler(_xRotation, 0, 0));
    if (Transform* body = _playerBody.get()) body->Rotate(Vector3{0, _yRotation, 0});
}

}  // namespace brisko
