#include "apps/brisko/Autopilot.h"

#include <cmath>

#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Widgets.h"
#include "game/character/GroundCheck.h"
#include "game/character/RobloxController.h"
#include "game/course/CheckPoint.h"
#include "game/course/LifeManager.h"

namespace brisko {

namespace {
constexpr float kFeetBelowPivot = 0.87f;
constexpr float kMaxJumpUp = 2.5f;     // a ledge higher than this is not jumped
constexpr float kMaxDrop = 6.0f;       // a landing further down is not trusted
constexpr float kMaxJumpReach = 5.5f;  // landings further away are waited for
constexpr float kStepUp = 0.3f;

bool Click(GameObject* go) {
    if (!go || !go->activeInHierarchy()) return false;
    auto* b = go->GetComponent<Button>();
    if (!b || !b->IsClickable()) return false;
    b->Click();
    return true;
}
}  // namespace

Autopilot::Probe Autopilot::GroundAt(World& world, Vector3 at, float above, float depth) const {
    RaycastHit hit;
    Probe p;
    if (Physics::Raycast(world, at + Vector3{0, above, 0}, Vector3::down(), hit, above + depth,
                         Physics::DefaultRaycastLayers, QueryTriggerInteraction::Ignore)) {
        // The character's own capsule is not ground.
        if (hit.collider && hit.collider->gameObject().CompareTag("Player")) return p;
        p.hit = true;
        p.height = hit.point.y;
        if (hit.collider) {
            p.what = hit.collider;
            p.where = hit.collider->transform().position();
        }
    }
    return p;
}

void Autopilot::Steer(World& world, Vector2 stick, bool jump) {
    InputSystem& input = InputSystem::Ensure(world);
    if (!_pad || !input.FindDevice(_padId)) {
        _pad = &input.AddGamepad("Gamepad", "Autopilot");
        _padId = _pad->deviceId();
    }
    _pad->SetLeftStick(stick);
    // A press is a fresh button-down; hold it one frame, then let go.
    const bool press = jump && !_jumpHeld;
    _pad->SetButton(GamepadButton::South, press);
    _jumpHeld = press;
}

void Autopilot::AfterUpdate(World& world) {
    // An input script may accompany the pilot: every player input reads all its bindings,
    // so a key or the mouse neither switches the pilot's gamepad off nor is switched off.
    for (PlayerInput* input : world.FindObjectsOfType<PlayerInput>())
        if (InputActionAsset* asset = input->actions(); asset && (asset->bindingMask() || !input->neverAutoSwitchControlSchemes)) {
            input->neverAutoSwitchControlSchemes = true;
            asset->SetBindingMask(std::nullopt);
        }
    RobloxController* motor = RobloxController::Instance.get();
    CheckPointManager* course = CheckPointManager::Instance.get();
    const double now = world.time().time;
    if (!motor || !course || !course->started() || course->checkPoints().empty()) {
        if (_pad) Steer(world, {}, false);
        // A course starts within its first second; a scene without one never does.
        if (!_toldNothingToDrive && now - world.time().levelLoadTime > 2.0 && (!motor || !course)) {
            _toldNothingToDrive = true;
            Log::Warning("Autopilot: scene {0} has no course and character to drive; it drives only on a course",
                         world.activeScene().name());
        }
        return;
    }
    if (course->IsWin) {
        if (!_finished) {
            _finished = true;
            _finishTime = world.time().time - world.time().levelLoadTime;
            Log::Info("Autopilot: the course is won after {0} s", _finishTime);
        }
        Steer(world, {}, false);
        return;
    }
    if (LifeManager* lives = LifeManager::Instance.get(); lives && lives->isDead()) {
        Steer(world, {}, false);
        if (!Click(lives->respawnButton())) Click(lives->reloadButton());
        return;
    }

    // The next checkpoint after the one touched last.
    const auto& points = course->checkPoints();
    const int next = std::min<int>(course->ActiveIndex() + 1, static_cast<int>(points.size()) - 1);
    if (next != _target) {
        _target = next;
        _bestDistance = 1e9f;
        _lastProgressTime = now;
    }
    CheckPoint* target = points[next].get();
    if (!target) return;

    Transform& body = motor->transform();
    const Vector3 pos = body.position();
    Vector3 to = target->transform().position() - pos;
    to.y = 0;
    const float distance = to.magnitude();
    if (distance < 0.05f) return;
    const Vector3 dir = to * (1.0f / distance);

    // The stick is read against the camera's heading, as the motor reads it.
    float heading = 0;
    if (Camera* cam = Camera::Main(world)) heading = cam->transform().eulerAngles().y * kDeg2Rad;
    const Vector3 camForward{std::sin(heading), 0, std::cos(heading)};
    const Vector3 camRight{std::cos(heading), 0, -std::sin(heading)};
    Vector2 stick{Vector3::Dot(dir, camRight), Vector3::Dot(dir, camForward)};

    const float feet = pos.y - kFeetBelowPivot;
    GroundCheck* probe = motor->groundCheck();
    const bool grounded = probe ? probe->IsGrounded() : motor->isGrounded();
    bool jump = false;

    if (distance + 0.5f < _bestDistance) {
        _bestDistance = distance;
        _lastProgressTime = now;
    }

    if (grounded) {
        const Probe ahead = GroundAt(world, pos + dir * 0.9f, 3.0f, 1.5f + kFeetBelowPivot);
        const bool ledge = ahead.hit && ahead.height > feet + kStepUp && ahead.height < feet + kMaxJumpUp;
        const bool gap = !ahead.hit || ahead.height < feet - 1.5f;
        if (ledge) {
            jump = true;
            _landAt = 1.6f;
        } else if (gap) {
            // Is there somewhere to land within a jump?
            float land = -1;
            Probe landing;
            for (float s = 1.5f; s <= kMaxJumpReach; s += 0.5f) {
                const Probe p = GroundAt(world, pos + dir * s, kMaxJumpUp + 1.0f, kMaxDrop + kMaxJumpUp + 1.0f);
                if (p.hit && p.height < feet + kMaxJumpUp && p.height > feet - kMaxDrop) {
                    land = s;
                    landing = p;
                    break;
                }
            }
            // Only jump to ground that stays put: a carrier on its way is waited for.
            const bool still = land > 0 && landing.what == _lastLandWhat &&
                               (landing.where - _lastLandWhere).magnitude() < 1e-3f;
            _stableLandFrames = still ? _stableLandFrames + 1 : 0;
            _lastLandWhat = landing.what;
            _lastLandWhere = landing.where;
            if (land > 0 && _stableLandFrames >= 8) {
                jump = true;
                // Aim for a little way onto the landing, not the full length of the jump.
                _landAt = land + 1.0f;
            } else {
                // Nothing to land on yet: wait at the edge for a carrier.
                stick = Vector2{};
            }
        }
        // Stuck against something for a while: try a jump.
        if (!jump && now - _lastProgressTime > 6.0) {
            jump = true;
            _landAt = 2.0f;
            _lastProgressTime = now;
        }
        if (jump) {
            _jumpFrom = pos;
            _inJump = true;
        } else {
            _inJump = false;
        }
    } else if (!grounded && _inJump) {
        // In the air after our own jump: stop pushing once over the landing spot.
        Vector3 flown = pos - _jumpFrom;
        flown.y = 0;
        if (flown.magnitude() >= _landAt) stick = Vector2{};
    }
    // BRISKO_AUTOPILOT_TRACE=1 logs what the autopilot sees four times a second.
    if (_trace && world.time().frameCount % 15 == 0)
        Log::Info("autopilot t={0} pos=({1},{2},{3}) target={4} grounded={5} jump={6} stick=({7},{8}) isJump={9} parent={10} cam={11}", now,
                  pos.x, pos.y, pos.z, next, grounded, jump, stick.x, stick.y, motor->isJump(),
                  body.parent() ? body.parent()->gameObject().name : std::string("-"), heading * kRad2Deg);
    Steer(world, stick, jump);
}

}  // namespace brisko
