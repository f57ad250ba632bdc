/*
 * Turns an animator's parameters and state times into local rotations on the parts of a block
 * model. Waking finds the parts, stores their rest rotations and subscribes to the animator's
 * evaluation event; each evaluation then fades the weights, moves the phases on and mixes idle,
 * run and jump into one pose. Rotations are written from rest, so nothing accumulates in the
 * transforms.
 */
#include "engine/anim/BlockCharacterPose.h"

#include <cmath>

namespace brisko {

namespace {

// Tests the direct children before descending, then goes branch by branch. The root itself is not
// tested.
Transform* FindDeep(Transform& root, std::string_view name) {
    for (size_t i = 0; i < root.childCount(); ++i) {
        Transform* c = root.GetChild(i);
        if (c->gameObject().name == name) return c;
    }
    for (size_t i = 0; i < root.childCount(); ++i)
        if (Transform* found = FindDeep(*root.GetChild(i), name)) return found;
    return nullptr;
}

// Floor keeps negative phases in range: -0.25 becomes 0.75.
float Wrap01(float t) { return t - std::floor(t); }

constexpr float kRunLength = 0.6f;   // seconds per stride pair when not taken from the state
constexpr float kIdleLength = 2.4f;

}  // namespace

const char* BlockCharacterPose::PartName(Part p) {
    // Indexed by Part, so the order has to follow the enum.
    static const char* names[PartCount] = {"Head", "Torso", "LeftArm", "RightArm", "LeftLeg",
                                           "RightLeg", "LeftFoot", "RightFoot", "Hair"};
    return names[p];
}

void BlockCharacterPose::FindParts() {
    Transform* model = FindDeep(transform(), "Model");
    Transform& root = model ? *model : transform();
    for (int i = 0; i < PartCount; ++i) {
        Transform* t = FindDeep(root, PartName(static_cast<Part>(i)));
        _parts[i].transform = Ref<Transform>(t);
        // The rotation at this moment becomes rest, so the parts should stand unposed when this
        // runs.
        _parts[i].rest = t ? t->localRotation() : Quaternion::identity();
    }
}

// Runs from Awake and again from Start, so an animator added in between is still found; the early
// return keeps it to one subscription.
void BlockCharacterPose::Listen() {
    if (_animator) return;
    Animator* a = GetComponent<Animator>();
    if (!a) a = GetComponentInChildren<Animator>(true);
    if (!a) return;
    _animator = Ref<Animator>(a);
    _listener = a->onEvaluated.AddListener(this, [this](float dt) {
        if (_animator && isActiveAndEnabled() && !world().unseen()) Apply(*_animator, dt);
    });
}

void BlockCharacterPose::Awake() {
    FindParts();
    Listen();
}

void BlockCharacterPose::Start() { Listen(); }

void BlockCharacterPose::OnDestroy() {
    // The listener captures this, so it must not outlive the component.
    if (_animator) _animator->onEvaluated.RemoveListener(_listener);
}

void BlockCharacterPose::Apply(const Animator& animator, float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const bool jump = animator.HasParameter("Jump") && animator.GetBool("Jump");
    const bool run = animator.HasParameter("Run") && animator.GetBool("Run");
    const float blend = animator.HasParameter("Blend") ? Mathf::Clamp(animator.GetFloat("Blend"), -1.0f, 1.0f) : 0.0f;

    // Share of a full fade covered by this call: dt 0.03 with fadeTime 0.15 gives 0.2, so five
    // such calls finish it. A fadeTime of zero or less switches at once.
    const float step = fadeTime > 0 ? dt / fadeTime : 1.0f;
    _runWeight = Mathf::MoveTowards(_runWeight, run && !jump ? 1.0f : 0.0f, step);
    _jumpWeight = Mathf::MoveTowards(_jumpWeight, jump ? 1.0f : 0.0f, step);

    // The cycles follow the animator's states, so replaying a state replays the pose.
    const float speed = animator.speed;
    // Outside the Run state the phase moves on by itself while some run weight is left, so the
    // legs keep swinging as the run fades out.
    if (animator.IsInState("Run"))
        _runPhase = Wrap01(animator.normalizedTime());
    else if (_runWeight > 0)
        _runPhase = Wrap01(_runPhase + dt * speed / kRunLength);
    if (animator.IsInState("Idle"))
        _idlePhase = Wrap01(animator.normalizedTime());
    else
        _idlePhase = Wrap01(_idlePhase + dt * speed / kIdleLength);

    BlockPose idle;
    const float breath = std::sin(2.0f * kPi * _idlePhase);
    idle.leftArm = 3.0f * breath;
    idle.rightArm = -3.0f * breath;
    idle.headPitch = 2.0f * breath;

    BlockPose runPose;
    const float s = std::sin(2.0f * kPi * _runPhase);
    // Turning lengthens the outer stride: right turn (Blend > 0) the left side.
    const float outerL = 1.0f + turnStride * blend, outerR = 1.0f - turnStride * blend;
    // With blend 1, turnStride 0.35, legSwing 40 and s 1, the left leg goes to -54 and the right
    // to 26.
    runPose.leftLeg = -legSwing * s * outerL;
    runPose.rightLeg = legSwing * s * outerR;
    runPose.leftArm = armSwing * s * outerL;
    runPose.rightArm = -armSwing * s * outerR;
    runPose.leftFoot = runPose.leftLeg;
    runPose.rightFoot = runPose.rightLeg;
    runPose.torsoPitch = 8.0f;

    BlockPose jumpPose;
    // The arms are fully up halfway through the Jump state: normalised time 0.25 gives rise 0.5,
    // or -75 degrees.
    const float rise = Mathf::Clamp01(animator.IsInState("Jump") ? animator.normalizedTime() * 2.0f : 1.0f);
    jumpPose.leftArm = -150.0f * rise;
    jumpPose.rightArm = -150.0f * rise;
    jumpPose.leftLeg = -35.0f;
    jumpPose.rightLeg = 20.0f;
    jumpPose.leftFoot = -35.0f;
    jumpPose.rightFoot = 20.0f;
    jumpPose.torsoPitch = -5.0f;

    // Jump is laid over the idle and run mix: a left leg at -40 from the ground mix and -35
    // jumping, with jump weight 0.5, ends at -37.5.
    auto mix = [&](float BlockPose::*f) {
        float ground = Mathf::LerpUnclamped(idle.*f, runPose.*f, _runWeight);
        return Mathf::LerpUnclamped(ground, jumpPose.*f, _jumpWeight);
    };
    for (auto f : {&BlockPose::leftArm, &BlockPose::rightArm, &BlockPose::leftLeg, &BlockPose::rightLeg,
                   &BlockPose::leftFoot, &BlockPose::rightFoot, &BlockPose::torsoPitch, &BlockPose::headPitch})
        _pose.*f = mix(f);
    // Roll and yaw are not in the list above; they follow the blend directly, with no fade.
    _pose.torsoRoll = -turnLean * blend;  // lean into the turn
    _pose.headYaw = 15.0f * blend;

    auto set = [&](Part p, Vector3 euler) {
        if (Transform* t = _parts[p].transform.get()) t->SetLocalRotation(_parts[p].rest * Quaternion::Euler(euler));
    };
    set(LeftArm, {_pose.leftArm, 0, 0});
    set(RightArm, {_pose.rightArm, 0, 0});
    set(LeftLeg, {_pose.leftLeg, 0, 0});
    set(RightLeg, {_pose.rightLeg, 0, 0});
    // A foot under its leg turns with it already; only a free-standing foot is posed.
    if (_parts[LeftFoot].transform && !(_parts[LeftLeg].transform && _parts[LeftFoot].transform->IsChildOf(part(LeftLeg))))
        set(LeftFoot, {_pose.leftFoot, 0, 0});
    if (_parts[RightFoot].transform && !(_parts[RightLeg].transform && _parts[RightFoot].transform->IsChildOf(part(RightLeg))))
        set(RightFoot, {_pose.rightFoot, 0, 0});
    set(Torso, {_pose.torsoPitch, 0, _pose.torsoRoll});
    set(Head, {_pose.headPitch, _pose.headYaw, 0});
    if (_parts[Hair].transform && !(_parts[Head].transform && _parts[Hair].transform->IsChildOf(part(Head))))
        set(Hair, {_pose.headPitch, _pose.headYaw, 0});
}

void BlockCharacterPose::Fields(FieldVisitor& v) {
    v("legSwing", legSwing);
    v("armSwing", armSwing);
    v("turnStride", turnStride);
    v("turnLean", turnLean);
    v("fadeTime", fadeTime);
}

}  // namespace brisko
