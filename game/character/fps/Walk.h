// Walking on a capsule: a ring of ground rays under the capsule, walking on the ground,
// a curve-shaped jump and free fall with a little air strafing.
#pragma once

#include "engine/core/AnimationCurve.h"
#include "game/character/fps/PlayerMovement.h"

namespace brisko {

enum class PlayerAirStates { fall = 0, jump = 1, climbing = 2 };

class Walk : public PlayerMovement {
public:
    Ref<CharacterController> _character;
    float _speed = 3;
    float _airStarafeCof = 0.1f;
    float _gravity = -9.8f;
    int _chekersCount = 8;
    int _ringCount = 2;
    float _distance = 0.1f;
    AnimationCurve _jumpCurve{{{0, 0}, {1, 1}}};
    float _duration = 1;
    float _jumpHeight = 1;

    void Init(CharacterController* character) override;
    void MoveValue(Vector2 inputMovement) override { _inputMovement = inputMovement; }
    void JumpValue() override;

    bool isGrounded() const { return _isGrounded; }
    PlayerAirStates state() const { return _playerStates; }
    /// Rays the last ground check cast.
    int groundRays() const { return _raysCast; }
    Vector3 resultVector() const { return _resultVector; }

    void Fields(FieldVisitor& v) override {
        v("_character", _character);
        v("_speed", _speed);
        v("_airStarafeCof", _airStarafeCof);
        v("_gravity", _gravity);
        v("_chekersCount", _chekersCount);
        v("_ringCount", _ringCount);
        v("_jumpCurve", _jumpCurve);
        v("_duration", _duration);
        v("_jumpHeight", _jumpHeight);
    }

protected:
    void Update() override;

private:
    bool CheckGround();
    void AirStrafe(float dt);

    Vector2 _inputMovement{};
    Vector3 _moveVectorForward{}, _moveVectorRight{}, _airStrafeVector{}, _velocityVector{}, _resultVector{};
    bool _isGrounded = false;
    float _experationCurTime = 0;
    float _experationLastTime = 0;
    PlayerAirStates _playerStates = PlayerAirStates::fall;
    int _raysCast = 0;
};

}  // namespace brisko
