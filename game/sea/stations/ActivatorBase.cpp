#include "game/sea/stations/ActivatorBase.h"

#include "engine/input/PlayerInput.h"
#include "engine/physics/CharacterController.h"
#include "game/core/FirstPersonControl.h"

namespace brisko::vantrell::inputs {

namespace {
// Returns the first match that is not being destroyed, or null, in which case grab and release
// skip the first-person steps.
Component* FindFirstPerson(GameObject& go) {
    for (auto& c : go.components())
        if (dynamic_cast<FirstPersonControl*>(c.get()) && !c->IsDestroying()) return c.get();
    return nullptr;
}
}  // namespace

void ActivatorBase::Fields(FieldVisitor& v) {
    v("_activationText", _activationText);
    v("_deactivationText", _deactivationText);
    v("EnableInputOnStart", EnableInputOnStart);
    v("ColliderTag", ColliderTag);
    v("VirtualCamera", VirtualCamera);
    v("PositionOnGrab", PositionOnGrab);
    v("OnStateChange", OnStateChange);
}

void ActivatorBase::Start() {
    Log::Info("ActivatorBase START");
    UpdateAction = [this] { EmptyMove(); };
    FixedUpdateAction = [this] { EmptyMove(); };
    if (VirtualCamera) VirtualCamera->SetActive(false);
    // Runs before the input set exists, so an override must not use _inpController here;
    // SubscribeInputssOnStart is the hook for that.
    OnStart();
    _inpController = std::make_unique<PlayControlsCustom>();
    SubscribeInputssOnStart();
    if (EnableInputOnStart) EnableInputController(true);
}

void ActivatorBase::OnDestroy() {
    // Must come before Dispose: the release ends in Leave, which disables the input set.
    if (_held) ReleasePlayer();
    if (_inpController) _inpController->Dispose();
}

void ActivatorBase::SubscribeInputssOnStart() { Log::Error("Implement this method in your child class!"); }

void ActivatorBase::EnableInputController(bool isEnable) {
    // The set is built in Start, so calls before that do nothing.
    if (!_inpController) return;
    if (isEnable)
        _inpController->Enable();
    else
        _inpController->Disable();
}

void ActivatorBase::Update() {
    if (UpdateAction) UpdateAction();
}

void ActivatorBase::FixedUpdate() {
    // No enter came back in the first physics step after the release (the player was thrown
    // clear): it is out already.
    if (_mustLeave && !_mustLeaveInside && ++_mustLeaveSteps > 1) _mustLeave.reset();
    if (FixedUpdateAction) FixedUpdateAction();
}

void ActivatorBase::OnTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    Log::Info("Collision with {0}", go.name);
    if (go.tag != ColliderTag) return;
    if (_held) return;  // someone holds the station already
    // The player who let go takes the station again only after leaving the zone: its
    // collider coming back on enters the trigger again, which is not a return.
    if (&go == _mustLeave.get()) {
        _mustLeaveInside = true;
        return;
    }
    auto* cc = go.GetComponent<CharacterController>();
    if (!cc) return;
    _controller = Ref<CharacterController>(cc);
    _pinput = Ref<PlayerInput>(go.GetComponent<PlayerInput>());
    _fps = Ref<Component>(FindFirstPerson(go));
    EnableInputController(true);
    OnStateChange.Invoke(_activationText);
}

void ActivatorBase::OnTriggerExit(Collider& other) {
    GameObject& go = other.gameObject();
    Log::Info("Collision OFF with {0}", go.name);
    if (go.tag != ColliderTag) return;
    if (&go == _mustLeave.get()) {
        _mustLeave.reset();
        return;
    }
    if (!_controller || &_controller->gameObject() != &go) return;  // not the player we track
    if (_held) {
        // A collider the station switched off leaves every trigger; the player is still here.
        if (!_controller->enabled()) return;
        ReleasePlayer();
        _mustLeave.reset();  // it has left already
        return;
    }
    Leave(go);
}

void ActivatorBase::Leave(GameObject&) {
    _controller.reset();
    EnableInputController(false);
    OnStateChange.Invoke(std::string());
}

Transform* ActivatorBase::PlayerTransform() const {
    // Both components were taken from the same object in OnTriggerEnter, so either gives the
    // player's transform.
    if (_pinput) return &_pinput->transform();
    return _controller ? &_controller->transform() : nullptr;
}

void ActivatorBase::GrabPlayer() {
    if (!_controller || _held) return;
    // Held first: switching the collider off leaves the trigger at once.
    _held = true;
    CharacterController* cc = _controller.get();
    // Without a grab position the player is neither moved nor parented and the collider stays on,
    // so walking out of the trigger still releases the station.
    if (PositionOnGrab) {
        if (_fps) _fps->SetEnabled(false);
        if (Transform* p = PlayerTransform()) {
            p->SetPosition(PositionOnGrab->transform().position());
            p->SetParent(&PositionOnGrab->transform(), true);  // ride along with the station
        }
        cc->SetEnabled(false);
    }
    if (_pinput) _pinput->SetEnabled(false);
    if (VirtualCamera) VirtualCamera->SetActive(true);
    UpdateAction = [this] { OnUpdateAction(); };
    FixedUpdateAction = [this] { OnFixedUpdateAction(); };
    OnStateChange.Invoke(_deactivationText);
}

void ActivatorBase::ReleasePlayer() {
    if (!_controller) return;
    CharacterController* cc = _controller.get();
    if (_pinput) _pinput->SetEnabled(true);
    if (VirtualCamera) VirtualCamera->SetActive(false);
    if (_fps) _fps->SetEnabled(true);
    if (Transform* p = PlayerTransform(); p && PositionOnGrab && p->parent() == &PositionOnGrab->transform())
        p->SetParent(nullptr, true);
    // A collider that was off enters the trigger again in the next physics step if the
    // player is still in the zone: that is not a new arrival, the player has to walk out
    // and in again. One left on stays inside until it walks out.
    _mustLeave = Ref<GameObject>(&cc->gameObject());
    _mustLeaveInside = cc->enabled();
    _mustLeaveSteps = 0;
    cc->SetEnabled(true);
    _held = false;
    Leave(cc->gameObject());
    UpdateAction = [this] { EmptyMove(); };
    FixedUpdateAction = [this] { EmptyMove(); };
    _controller.reset();
}

void ActivatorBase::SwitchPlayerInput() {
    if (!_held)
        GrabPlayer();
    else
        ReleasePlayer();
}

}  // namespace brisko::vantrell::inputs
