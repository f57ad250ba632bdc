/*
 * Turns input callbacks into looking, walking and shooting for one first-person player. The look
 * callbacks only store the mouse values, and Update applies them each frame before probing along
 * the new view direction. Movement and jump go to the current PlayerMovement and fire and reload
 * to the current gun; either may be absent. The probe's result is shared through
 * FirstPersonProbe::found.
 */
#include "game/character/fps/PlayerController.h"

#include "engine/input/Cursor.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"
#include "game/character/fps/PlayerMovement.h"
#include "game/sea/guns/FirstPersonProbe.h"
#include "game/sea/guns/Gun.h"
#include "game/sea/wind/WorldValues.h"

namespace brisko {

// Hands the player's capsule to the movement. It relies on PlayerController::Awake having set
// Instance; without one, Init is not called from here.
void PlayerMovement::Start() {
    if (PlayerController::Instance) Init(PlayerController::Instance->Character());
}

void PlayerController::Fields(FieldVisitor& v) {
    v("_character", _character);
    v("_curMovement", _curMovement);
    v("_curGun", _curGun);
    v("_movements", _movements);
    v("_playerCamera", _playerCamera);
    v("_mouseSensitivity", _mouseSensitivity);
    v("_minMaxAngle", _minMaxAngle);
    v("_interactableDistance", _interactableDistance);
}

void PlayerController::Awake() {
    // A second controller destroys itself and leaves Instance with the first.
    if (Instance && Instance.get() != this) {
        world().Destroy(this);
        return;
    }
    Instance = Ref<PlayerController>(this);
}

void PlayerController::Start() { Cursor::lockState = CursorLockMode::Locked; }

// Switching the controller off (a station takes the player) stops its walking too.
void PlayerController::OnEnable() {
    if (_curMovement) _curMovement->SetEnabled(true);
}

void PlayerController::OnDisable() {
    if (_curMovement) _curMovement->SetEnabled(false);
    // A gun still firing is stopped here too, without waiting for the release that OnFire handles.
    if (_curGun) _curGun->StopShooting();
}

void PlayerController::Update() {
    const float dt = Time::deltaTime();
    // Pitch is kept as an absolute angle so it can be clamped, while yaw is added to the body
    // frame by frame. A mouse value of 1 at sensitivity 100 turns 2 degrees in a frame of 0.02 s.
    _xRotation = Mathf::Clamp(_xRotation - _mouse.y * _mouseSensitivity * dt, _minMaxAngle.x, _minMaxAngle.y);
    _yRotation = _mouse.x * _mouseSensitivity * dt;
    if (_playerCamera) _playerCamera->SetLocalRotation(Quaternion::Euler(_xRotation, 0, 0));
    transform().Rotate(Vector3{0, _yRotation, 0}, Space::Self);

    // Both results are cleared before the early returns, so an object looked at in the last frame
    // does not stay found when the ray hits nothing or the camera is gone.
    _foundInteractable = false;
    FirstPersonProbe::found.reset();
    if (!_playerCamera) return;
    // The nearest hit decides, not whichever the query lists first.
    const auto hits = Physics::RaycastAll(world(), _playerCamera->position(), _playerCamera->forward(),
                                          _interactableDistance, Physics::DefaultRaycastLayers,
                                          QueryTriggerInteraction::Ignore);
    if (hits.empty() || !hits.front().collider) return;
    const std::string tag = WorldValues::Instance ? WorldValues::Instance->InteractableObjectsTag() : "Interactable";
    GameObject& first = hits.front().collider->gameObject();
    // Only the first hit is tested, so an untagged wall hides an interactable object behind it.
    _foundInteractable = first.tag == tag;
    if (_foundInteractable) FirstPersonProbe::found = Ref<GameObject>(&first);
}

void PlayerController::OnMovement(CallbackContext value) {
    if (_curMovement) _curMovement->MoveValue(value.ReadValue<Vector2>());
}

void PlayerController::OnJump(CallbackContext value) {
    if (value.started() && _curMovement) _curMovement->JumpValue();
}

void PlayerController::OnFire(CallbackContext value) {
    if (!_curGun) return;
    // Shooting lasts from press to release; other phases of the action change nothing.
    if (value.started())
        _curGun->StartShooting();
    else if (value.canceled())
        _curGun->StopShooting();
}

void PlayerController::OnReloading(CallbackContext value) {
    if (value.started() && _curGun) _curGun->GunReloading();
}

}  // namespace brisko
