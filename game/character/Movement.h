// The offset-driven motor: turns move, jump and push commands into displacements and
// offers them to the blender, which moves the capsule once a physics step with their sum.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class GroundCheck;
class PositionOffcetBlender;

class Movement : public Component {
public:
    Event<bool> OnJump;

    virtual void Move(float horizontal, float vertical);
    virtual void Jump(bool isJump);
    virtual void Push(Vector3 direction, float height);
    virtual void SetChangeState(bool isTransition) { _isTransition = isTransition; }

    bool isJump() const { return _isJump; }
    bool isTransition() const { return _isTransition; }
    Vector3 gravityVector() const { return _gravityVector; }
    Vector3 offcetMove() const { return _offcetMove; }
    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void FixedUpdate() override;

private:
    bool Grounded() const;
    /// Take-off speed for a rise of height against the gravity; 0 for a nonsensical set-up.
    float RiseSpeed(float height) const;
    void Offer(Vector3 offcet);

    Ref<PositionOffcetBlender> _blender;
    float _speed = 0;
    Ref<GroundCheck> _groundCheck;
    float _speedWalk = 10, _speedRun = 15, _speedCrouch = 5;
    float _jumpheight = 2;
    float _gravity = -9.8f;
    bool _isTransition = false;
    Vector3 _offcetMove{};
    Vector3 _gravityVector{};
    bool _isJump = false;
    float _inAirTime = 0.1f;
    float _inAirTimeCur = 0;
};

}  // namespace brisko
