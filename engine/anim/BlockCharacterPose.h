// Procedural poses of the block character, driven by its animator's parameters: idle
// breathing, a run cycle whose swing follows "Run" and "Blend", and a jump pose. Parts are
// found by name under the child "Model" (or anywhere below this object); limbs pivot at
// their top joint, so a swing is a turn of the local rotation about x. Missing parts are
// left alone.
#pragma once

#include <array>

#include "engine/anim/Animator.h"
#include "engine/core/Engine.h"

namespace brisko {

/// Angles in degrees, added to each part's rest rotation. Limbs turn about x (positive
/// swings the lower end backwards); the torso also rolls about z, the head yaws about y.
struct BlockPose {
    float leftArm = 0, rightArm = 0, leftLeg = 0, rightLeg = 0, leftFoot = 0, rightFoot = 0;
    float torsoPitch = 0, torsoRoll = 0, headPitch = 0, headYaw = 0;
};

class BlockCharacterPose : public Component {
public:
    enum Part { Head, Torso, LeftArm, RightArm, LeftLeg, RightLeg, LeftFoot, RightFoot, Hair, PartCount };
    static const char* PartName(Part p);

    float legSwing = 40.0f;   // run: leg swing either side of rest at full "Run"
    float armSwing = 35.0f;
    float turnStride = 0.35f; // "Blend" lengthens the outer stride by this share
    float turnLean = 10.0f;   // torso roll at full "Blend"
    float fadeTime = 0.15f;   // seconds to pass between idle, run and jump

    /// The parts again (after the model was rebuilt); rest rotations are taken anew.
    void FindParts();
    Transform* part(Part p) const { return _parts[p].transform.get(); }
    const BlockPose& pose() const { return _pose; }
    float runWeight() const { return _runWeight; }
    float jumpWeight() const { return _jumpWeight; }

    /// One step of dt from the animator's parameters; called after each animator evaluation.
    void Apply(const Animator& animator, float dt);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Listen();
    struct Slot {
        Ref<Transform> transform;
        Quaternion rest;
    };
    std::array<Slot, PartCount> _parts{};
    Ref<Animator> _animator;
    ListenerId _listener = 0;
    BlockPose _pose;
    float _runWeight = 0, _jumpWeight = 0;
    float _runPhase = 0, _idlePhase = 0;
};

}  // namespace brisko
