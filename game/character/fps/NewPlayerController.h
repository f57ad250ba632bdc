// A polled first-person walker with mouse look: walk, run and jump from the named axes
// and buttons. The grounded flag comes from outside (SetGrounded).
#pragma once

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "game/core/FirstPersonControl.h"

namespace brisko {

class CharacterController;

class NewPlayerController : public Component, public FirstPersonControl {
public:
    Ref<CharacterController> _character;
    Ref<Transform> _playerCamera;
    float _mouseSensitivity = 100;
    float _speed = 10, _speedWalk = 3, _speedRun = 5;
    Vector2 _minMaxAngle{-80, 80};
    float _jumpheight = 2;
    float _gravity = -9.8f;

    void SetGrounded(bool isGrounded) { _isGrounded = isGrounded; }
    Vector3 resultMoveVector() const { return _resultMoveVector; }
    float speed() const { return _speed; }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;

private:
    float _xRotation = 0;
    Vector3 _gravityVector{};
    Vector3 _resultMoveVector{};
    bool _isGrounded = false;
};

/// Walks a rigid body forward along the surface it touches while "w" is held, turning
/// with the mouse.
class Mover : public Component {
public:
    Vector3 forward{};
    Vector3 offcet{};
    float speed = 1;
    float _mouseSensitivity = 100;

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Update() override;
    void OnCollisionEnter(Collision& collision) override;
    void OnCollisionExit(Collision& collision) override;

private:
    Ref<Component> _rigidbody;
    int _contacts = 0;
};

/// Tracks whether its rigid body touches something and projects directions on the surface.
class SurfaceSlider : public Component {
public:
    bool IsGrounded = false;
    Vector3 Project(Vector3 forward) const;
    void UseGravity(bool state);
    Vector3 normal() const { return _normal; }

protected:
    void Awake() override;
    void OnCollisionEnter(Collision& collision) override;
    void OnCollisionExit(Collision& collision) override { IsGrounded = false; }

private:
    Ref<Component> _rigidbody;
    Vector3 _normal{};
};

/// A speed that moves linearly to a new value over half a second of physics steps.
class PlayerSpeed : public Component {
public:
    float _timeChange = 0.5f;
    float Speed() const { return _speed; }
    void SetSpeed(float speed);
    void Fields(FieldVisitor& v) override { v("_timeChange", _timeChange); v("_speed", _speed); }

protected:
    void FixedUpdate() override;

private:
    float _speed = 0;
    float _speedDestenation = 0;
    float _speedCurent = 0;
    float _timeChangeCur = 0;
};

}  // namespace brisko
