// The first-person player: mouse look (pitch on the camera, yaw on the body), a probe for
// interactable objects in front of the camera, and the movement and gun commands from
// its action callbacks. Keeps the first instance.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/InputActions.h"
#include "game/core/FirstPersonControl.h"
#include "engine/physics/CharacterController.h"
#include "game/character/fps/PlayerMovement.h"
#include "game/sea/guns/Gun.h"

namespace brisko {

class CharacterController;
class Gun;
class PlayerMovement;

class PlayerController : public Component, public FirstPersonControl {
public:
    static inline Ref<PlayerController> Instance;

    Ref<CharacterController> _character;
    Ref<PlayerMovement> _curMovement;
    Ref<Gun> _curGun;
    std::vector<Ref<PlayerMovement>> _movements;
    Ref<Transform> _playerCamera;
    float _mouseSensitivity = 100;
    Vector2 _minMaxAngle{-80, 80};
    float _interactableDistance = 2;

    CharacterController* Character() const { return _character.get(); }
    bool foundInteractable() const { return _foundInteractable; }
    float xRotation() const { return _xRotation; }

    void OnMouseLookX(CallbackContext value) { _mouse.x = value.ReadValue<float>(); }
    void OnMouseLookY(CallbackContext value) { _mouse.y = value.ReadValue<float>(); }
    void OnMovement(CallbackContext value);
    void OnJump(CallbackContext value);
    void OnFire(CallbackContext value);
    void OnReloading(CallbackContext value);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { ClearIfSelf(Instance, this); }

private:
    Vector2 _mouse{};
    float _xRotation = 0;
    float _yRotation = 0;
    bool _foundInteractable = false;
};

}  // namespace brisko
