#include "game/sea/stations/ShipActivator.h"

#include "engine/input/PlayerInput.h"
#include "engine/physics/CharacterController.h"
#include "game/sea/ship/ShipMove.h"

namespace brisko {

void ShipActivator::Fields(FieldVisitor& v) {
    v("_activationText", _activationText);
    v("_deactivationText", _deactivationText);
    v("OnStateChange", OnStateChange);
    v("helm", helm);
    v("ship", ship);
}

void ShipActivator::Start() {
    MoveAction = [] {};
    MoveFixedAction = [] {};
    pinput = Ref<PlayerInput>(GetComponent<PlayerInput>());
}

void ShipActivator::Update() {
    if (MoveAction) MoveAction();
}

void ShipActivator::FixedUpdate() {
    // No enter came back after letting go: the player is out of the zone already.
    if (_mustLeave && !_mustLeaveInside && ++_mustLeaveSteps > 1) {
        _mustLeave.reset();
        OnStateChange.Invoke(std::string());
    }
    if (MoveFixedAction) MoveFixedAction();
}

void ShipActivator::OnTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    Log::Info("Collision with {0}", go.name);
    if (go.tag != "Player" || _driving) return;
    // The player who let go takes the wheel again only after leaving the zone: its collider
    // coming back on enters the trigger again, which is not a return.
    if (&go == _mustLeave.get()) {
        _mustLeaveInside = true;
        return;
    }
    auto* cc = go.GetComponent<CharacterController>();
    if (!cc) return;
    _controller = Ref<CharacterController>(cc);
    OnStateChange.Invoke(_activationText);
}

void ShipActivator::OnTriggerExit(Collider& other) {
    GameObject& go = other.gameObject();
    Log::Info("Collision OFF with {0}", go.name);
    if (go.tag != "Player") return;
    if (&go == _mustLeave.get()) {
        _mustLeave.reset();
        OnStateChange.Invoke(std::string());
        return;
    }
    if (!_controller || &_controller->gameObject() != &go) return;
    if (_driving) {
        // The driver's collider is off while it drives, and that leaves every trigger.
        if (!_controller->enabled()) return;
        StopDriving();
    }
    _controller.reset();
    OnStateChange.Invoke(std::string());
}

void ShipActivator::OnActivateTriggerE(CallbackContext obj) {
    if (!obj.performed()) return;
    Log::Info("E activated");
    if (!_controller || _driving) return;
    // Driving first: switching the collider off leaves the trigger at once.
    _driving = true;
    CharacterController* cc = _controller.get();
    Transform& player = cc->transform();
    // Remembered so that a player who was already riding on something returns to it; a player
    // without a parent goes back to having none.
    _driverParent = Ref<Transform>(player.parent());
    player.SetParent(&transform(), true);  // ride with the helm while driving
    cc->SetEnabled(false);
    MoveAction = [this] { Drive(); };
    MoveFixedAction = [] {};
    OnStateChange.Invoke(_deactivationText);
}

void ShipActivator::StopDriving() {
    if (CharacterController* cc = _controller.get()) {
        Transform& player = cc->transform();
        // A player moved under another parent while driving is left there.
        if (player.parent() == &transform()) player.SetParent(_driverParent.get(), true);
        cc->SetEnabled(true);  // still driving here, so the trigger's enter is not taken as a new player
    }
    _driving = false;
    // Cleared so that the next driver does not start with the last driver's input.
    _directionWADS = Vector2{};
    MoveAction = [] {};
    MoveFixedAction = [] {};
}

void ShipActivator::OnSignal(CallbackContext obj) {
    if (!obj.performed()) return;
    Log::Info("SIGNAL performed");
    if (!_controller) return;
    // The prompt stays at the release text until the player walks out.
    if (_driving) {
        _mustLeave = Ref<GameObject>(&_controller->gameObject());
        _mustLeaveInside = false;  // its collider was off: the enter comes back if it is here
        _mustLeaveSteps = 0;
    }
    StopDriving();
    _controller.reset();
}

void ShipActivator::OnDestroy() {
    // The helm's action set goes with it.
    if (PlayerInput* in = pinput.get()) in->SetActions(nullptr);
}

void ShipActivator::WASDCALLED(CallbackContext context) {
    Log::Info("WASD2 CALLED");
    // Stored whatever the phase, so a callback that reads zero when the keys are let go also stops
    // the steering.
    _directionWADS = context.ReadValue<Vector2>();
}

void ShipActivator::Drive() {
    // The wheel turns by x on each call without a limit, while the keel gets the same x but is
    // held within the ship's MaxKeelRotation.
    if (helm) helm->Rotate(Vector3{0, _directionWADS.x, 0}, Space::Self);
    if (ship) {
        ship->SetKeelRotationSingle(_directionWADS.x);
        ship->SetSailsRotationSingle(_directionWADS.y);
    }
}

void ShipActivator::OnActivateTrigger() {
    Log::Info("Try call E event");
    if (_controller) Log::Info("On Button activation called");
}

// Starts driving by the stored direction without a player or the driving flag; StopDriving
// switches it off again.
void ShipActivator::EnableSingleControling() { MoveAction = [this] { Drive(); }; }

}  // namespace brisko
