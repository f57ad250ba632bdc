// A polled first-person walker: walk, run, crouch with a stand-up check and a
// curve-shaped jump, read from the named axes and keys.
#pragma once

#include <string>

#include "engine/core/AnimationCurve.h"
#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"

namespace brisko {

class CharacterController;

class PlayerController2 : public Component {
public:
    Ref<CharacterController> _character;
    Ref<Transform> _characterCamera;
    float _standHeight = 1.8f, _seatHeight = 1.35f;
    float _cameraStandPosition = 0.8f, _cameraSeatPosition = 0.575f;
    float _speed = 3, _walkSpeed = 3, _runSpeed = 5, _crouchSpeed = 1;
    std::string _runKey = "leftShift", _crouchKey = "leftCtrl", _jumpKey = "space";
    AnimationCurve _jumpHeightCurve{{{0, 0}, {1, 1}}};
    float _jumpDuration = 1, _jumpHeight = 1.5f;
    float _gravity = -9.8f;

    CharacterController* Controller() const { return _character.get(); }
    void SetCanStand(int i) { _standCollisions += i; }
    bool canStand() const { return _standCollisions <= 0; }
    bool isJump() const { return _isJump; }
    bool isCrouch() const { return _isCrouch; }
    float velosity() const { return _velosity; }
    /// Camera routines started so far (one per change of target).
    int cameraRoutinesStarted() const { return _cameraRoutines; }

    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;

private:
    void CameraTo(float target);
    Routine MoveCamera(float target);

    Vector3 _moveVector{};
    float x = 0, z = 0;
    float _expiratedTime = 0, _velosity = 0;
    bool _isJump = false, _isGrounded = false, _isRun = false, _isCrouch = false;
    int _standCollisions = 0;
    float _progressCurFrame = 0, _progressPrevFrame = 0;
    RoutineHandle _cameraRoutine;
    float _cameraTarget = -1;
    int _cameraRoutines = 0;
};

}  // namespace brisko
