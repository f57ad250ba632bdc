/*
 * Turns movement and look input into animator parameters, model facing and sounds. For the local
 * player the input callbacks store values that Update combines with the ground probe; for other
 * players the setters supply movement and blend, and the same Update animates them. ModelDirection
 * converts movement into a point in the world, and the models are turned toward such a point.
 * PlayerSounds reads the controller's movement and grounded state, so footsteps follow the same
 * values as the run animation. Overlay checks hold back parts of this while chat or another
 * overlay is up.
 */
#include "game/character/AnimatorController.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "game/character/GroundCheck.h"
#include "game/core/OverlayGate.h"

namespace brisko {

namespace {
bool NonZero(Vector3 v) { return v.x != 0 || v.y != 0 || v.z != 0; }

// Shortening keeps the direction: {3, 0, 4} has length 5, so k is 1.5 / 5 = 0.3 and the result is
// {0.9, 0, 1.2}. A vector with a non-finite part gives zero with ok false, and the callers then
// keep their previous movement.
Vector3 SaneRemoteAxis(Vector3 v, bool& ok) {
    ok = v.IsFinite();
    if (!ok) return {};
    // In double precision, so huge components do not overflow the length.
    const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (len > AnimatorController::kMaxRemoteAxis) {
        const double k = AnimatorController::kMaxRemoteAxis / len;
        v = Vector3{float(v.x * k), float(v.y * k), float(v.z * k)};
    }
    return v;
}
}  // namespace

void AnimatorController::Fields(FieldVisitor& v) {
    v("_models", _models);
    v("_animators", _animators);
    v("_groundCheck", _groundCheck);
    v("_direction", _direction);
    v("sencity", sencity);
    v("IsGrounded", IsGrounded);
    v("IsLocalPlayer", IsLocalPlayer);
    v("MovingStateChange", MovingStateChange);
}

void AnimatorController::SetBlend(float value) {
    // Tested before the clamp, since comparisons with NaN are false and could let it through.
    if (!std::isfinite(value)) return;
    _blend = Mathf::Clamp(value, -1.0f, 1.0f);
}

void AnimatorController::SetRemoteAxisMove(Vector3 axis) {
    bool ok = false;
    Vector3 v = SaneRemoteAxis(axis, ok);
    if (ok) AxisMove = v;
}

bool AnimatorController::ChatHoldsLocal() const { return IsLocalPlayer && OverlayGate::ChatOnly(); }

// List order matters when several animators are enabled: the first one wins and the others receive
// no parameters.
Animator* AnimatorController::DrivenAnimator() const {
    for (auto& a : _animators)
        if (Animator* anim = a.get(); anim && anim->isActiveAndEnabled()) return anim;
    return nullptr;
}

void AnimatorController::Update() {
    if (IsLocalPlayer) {
        if (GroundCheck* probe = _groundCheck.get()) {
            const bool g = probe->IsGrounded();
            // The event fires on a change, not per frame, and after IsGrounded is updated so a
            // listener reads the new state. Since the field starts as true, a local player who
            // begins in the air reports leaving the ground.
            if (g != IsGrounded) {
                IsGrounded = g;
                MovingStateChange.Invoke(g);
            }
        }
        // Forward input sits in y here, whereas ModelDirection lays it out in z; the tests in this
        // class and in PlayerSounds just ask whether the vector is non-zero.
        AxisMove = Vector3{_axisMove.x, _axisMove.y, 0};
    }
    if (Animator* anim = DrivenAnimator()) {
        if (IsGrounded) {
            anim->SetBool("Jump", false);
            anim->SetBool("Run", NonZero(AxisMove));
        } else {
            // Run keeps its last value in the air and is set again on landing.
            anim->SetBool("Jump", true);
        }
        anim->SetFloat("Blend", _blend);
    }
    const float dt = Time::deltaTime();
    // The blend falls back toward 0 at 5 per second and rests inside the band of 0.05. With frames
    // of 0.02 s a blend of 0.3 goes to 0.2, 0.1 and about 0, then stays.
    if (_blend > 0.05f) _blend -= 5.0f * dt;
    if (_blend < -0.05f) _blend += 5.0f * dt;

    // Chat stops the turning alone; the animator above has already been updated.
    if (ChatHoldsLocal()) return;
    Transform* dir = _direction.get();
    if (!dir) return;
    const Vector3 toPoint = dir->position() - transform().position();
    // Too close to the point there is no dependable direction, so the models keep their last
    // rotation.
    if (toPoint.magnitude() <= 0.2f) return;
    const Quaternion look = Quaternion::LookRotation(toPoint, Vector3::up());
    for (auto& m : _models)
        if (Transform* t = m.get()) t->SetRotation(look);
}

void AnimatorController::OnMove(const CallbackContext& context) {
    // Zero is stored during chat, so a key typed there cannot start a run.
    _axisMove = ChatHoldsLocal() ? Vector2{} : context.ReadValue<Vector2>();
}

void AnimatorController::OnLook(const CallbackContext& context) {
    if (ChatHoldsLocal()) {
        _blend = 0;
        return;
    }
    const float x = context.ReadValue<Vector2>().x;
    if (x == 0 || !std::isfinite(x)) return;
    const float dt = Time::deltaTime();
    // Input inside the dead zone adds nothing and leaves the decay in Update to act. Outside it, x
    // = 0.5 over 0.02 s adds 0.1, capped at 1 on the right and -1 on the left.
    if (x > sencity)
        _blend = std::min(_blend + x * 10.0f * dt, 1.0f);
    else if (x < -sencity)
        _blend = std::max(_blend + x * 10.0f * dt, -1.0f);
}

void AnimatorController::OnJump(bool jump) {
    if (ChatHoldsLocal()) return;
    // Takes effect at once, but the next Update writes Jump again from IsGrounded.
    if (Animator* anim = DrivenAnimator()) anim->SetBool("Jump", jump);
}

// ---------------------------------------------------------------------------------------

void ModelDirection::Fields(FieldVisitor& v) {
    v("_transitionTime", _transitionTime);
    v("_worldPos", _worldPos);
}

void ModelDirection::OnMove(const CallbackContext& context) {
    const Vector2 value = context.ReadValue<Vector2>();
    _axisMove = Vector3{value.x, 0, value.y};
    _transitionTimeCur = 0;
}

void ModelDirection::OnAvatarMove(Vector3 axisNet) {
    bool ok = false;
    Vector3 v = SaneRemoteAxis(axisNet, ok);
    if (!ok) return;
    _axisMove = v;
    _transitionTimeCur = 0;
}

// The point only turns the model, which nobody sees in an unseen world.
void ModelDirection::Update() {
    if (world().unseen()) return LeaveUpdate();
    if (NonZero(_axisMove)) _axisMovePrev = _axisMove;
}

void ModelDirection::LateUpdate() {
    if (world().unseen()) return LeaveLateUpdate();
    // Without movement the point is not placed anew, so a released key does not pull it onto the
    // reference, where no direction would be left to face.
    if (!NonZero(_axisMove)) return;
    _transitionTimeCur = std::min(_transitionTimeCur + Time::deltaTime(), _transitionTime);
    m = _axisMove;
    Transform* ref = _worldPos.get();
    if (!ref) return;
    // Movement is relative to the reference's own axes: {1, 0, 1} puts the point one unit ahead
    // and one to the right, about 1.41 away and so beyond the 0.2 limit for turning.
    transform().SetPosition(ref->position() + ref->forward() * m.z + ref->right() * m.x);
}

// ---------------------------------------------------------------------------------------

void PlayerSounds::Fields(FieldVisitor& v) {
    v("_controller", _controller);
    v("_walk", _walk);
    v("_jump", _jump);
    v("_land", _land);
    v("_dies", _dies);
}

// The local player's sounds and those of other players' copies obey different overlay states; a
// missing controller is treated like a copy.
bool PlayerSounds::Silenced() const {
    AnimatorController* c = _controller.get();
    if (c && c->IsLocalPlayer) return OverlayGate::ChatOnly();
    return OverlayGate::AllButChat();
}

void PlayerSounds::Update() {
    if (world().unseen()) return LeaveUpdate();  // nobody hears a footstep there
    AnimatorController* c = _controller.get();
    AudioSource* walk = _walk.get();
    if (!c || !walk || Silenced()) return;
    if (NonZero(c->AxisMove) && c->IsGrounded) {
        // Play is skipped while the sound runs, as a call per frame would keep restarting it.
        if (!walk->isPlaying()) walk->Play();
    } else if (walk->isPlaying()) {
        walk->Stop();
    }
}

void PlayerSounds::PlayDie() {
    if (OverlayGate::All()) return;
    for (auto& s : _dies)
        if (AudioSource* src = s.get()) src->Play();
}

// The argument has the meaning of MovingStateChange: true picks the landing sound, false the jump.
// A sound still playing is not restarted.
void PlayerSounds::PlayJumpLand(bool isGrounded) {
    if (Silenced()) return;
    AudioSource* src = (isGrounded ? _land : _jump).get();
    if (src && !src->isPlaying()) src->Play();
}

}  // namespace brisko
