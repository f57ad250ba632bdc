// Drives the character model's animator from the motor state (local player) or from the
// synchronised values (other players' copies), and turns the models toward the direction
// point.
#pragma once

#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/InputActions.h"

namespace brisko {

class GroundCheck;

class AnimatorController : public Component {
public:
    /// Longest movement vector accepted from the network (a keyboard diagonal is 1.414).
    static constexpr float kMaxRemoteAxis = 1.5f;

    float sencity = 0.1f;  // dead zone of the look input for the blend
    bool IsGrounded = true;
    bool IsLocalPlayer = false;
    Vector3 AxisMove{};
    /// Local player: true = landed, false = left the ground.
    Event<bool> MovingStateChange;

    float Blend() const { return _blend; }
    /// Kept within -1..1; a value that is not a number is ignored.
    void SetBlend(float value);
    /// Movement from the network: a non-finite vector is ignored, a longer one shortened.
    void SetRemoteAxisMove(Vector3 axis);

    void OnMove(const CallbackContext& context);
    void OnLook(const CallbackContext& context);
    void OnJump(bool jump);

    /// The first listed animator that is enabled on an active object, or null.
    Animator* DrivenAnimator() const;

    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;

private:
    bool ChatHoldsLocal() const;

    std::vector<Ref<Transform>> _models;
    std::vector<Ref<Animator>> _animators;
    Ref<GroundCheck> _groundCheck;
    Ref<Transform> _direction;
    Vector2 _axisMove{};
    float _blend = 0.0f;
};

/// Places the point the model faces: the move input laid out along a reference transform.
class ModelDirection : public Component {
public:
    void OnMove(const CallbackContext& context);
    /// A remote player's synchronised movement (x = right, z = forward).
    void OnAvatarMove(Vector3 axisNet);

    Vector3 axisMove() const { return _axisMove; }

    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;
    void LateUpdate() override;

private:
    float _transitionTime = 0.1f;
    float _transitionTimeCur = 0.0f;
    Vector3 _axisMove{};
    Vector3 _axisMovePrev{};
    Ref<Transform> _worldPos;
    Vector3 m{};
};

/// Footsteps, jump, landing and death sounds.
class PlayerSounds : public Component {
public:
    void PlayDie();
    void PlayJumpLand(bool isGrounded);

    void Fields(FieldVisitor& v) override;

protected:
    void Update() override;

private:
    bool Silenced() const;

    Ref<AnimatorController> _controller;
    Ref<class AudioSource> _walk;
    Ref<class AudioSource> _jump;
    Ref<class AudioSource> _land;
    std::vector<Ref<class AudioSource>> _dies;
};

}  // namespace brisko
