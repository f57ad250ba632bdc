// The character motor: walks the capsule relative to the camera's heading, turns the
// character smoothly, pulls it down, jumps, takes bouncer throws and returns it to a
// checkpoint. Physics steps only gather displacement; each frame applies it in two
// capsule moves, horizontal first.
#pragma once

#include "engine/core/Engine.h"
#include "engine/input/InputActions.h"

namespace brisko {

class CharacterController;
class GroundCheck;

class RobloxController : public Component {
public:
    Event<> OnEscDown;
    Event<> OnEnterDown;
    Event<> OnJumpPressed;
    Event<bool> OnDie;  // false: back at a checkpoint; true: died in a kill volume

    /// The motor created last; absent until a character exists.
    static inline Ref<RobloxController> Instance;

    /// Throws the character along direction so that it would rise height units.
    virtual void Push(Vector3 direction, float height);
    /// Puts the character at position; raises OnDie(false) first.
    void ReturnToCheckPoint(Vector3 position);
    /// Starts a jump when the probe reports ground.
    void OnJump();

    // Input callbacks of the character's action set.
    void OnMove(const CallbackContext& context);
    void OnJump(const CallbackContext& context);
    void OnMenu(const CallbackContext& context);
    void OnEnter(const CallbackContext& context);

    /// The move input as the move action last gave it.
    void SetAxisMove(Vector2 axis) { _axisMove = axis; }
    Vector2 axisMove() const { return _axisMove; }
    bool isJump() const { return _isJump; }
    bool isGrounded() const { return _isGrounded; }
    Vector3 gravityVector() const { return _gravityVector; }
    CharacterController* controller() const { return _controller.get(); }
    GroundCheck* groundCheck() const { return _groundCheck.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool ProbeSaysGround() const;
    /// Take-off speed for a rise of height against the gravity; 0 for a nonsensical set-up.
    float RiseSpeed(float height) const;

    Ref<CharacterController> _controller;
    Ref<Transform> _cam;
    Ref<GroundCheck> _groundCheck;
    float _gravity = -9.81f;
    float _speed = 6.0f;
    float _jumpHeight = 3.0f;
    bool _isGrounded = false;
    bool _isJump = false;
    float _turnSmoothTime = 0.1f;
    float _turnSmoothVelocity = 0.0f;
    Vector3 _gravityVector{0, -1, 0};
    Vector3 _gravityVectorCur{0, -1, 0};
    Vector3 _moveVector{};
    Vector3 _moveVectorCur{};
    Vector2 _axisMove{};
    float _inAirTime = 0.1f;
    float _inAirTimeCur = 0.0f;
};

}  // namespace brisko
