/*
 * Flies a bullet along a computed path and handles what it hits. InitBullet stores the start and
 * arms the bullet; Update then moves it, casts a ray ahead and passes the first accepted collider
 * to Hit, which records the hit, damages a ShotTarget and ends the flight. A bullet not armed by
 * its first Update destroys itself there, so InitBullet has to come earlier.
 */
#include "game/sea/guns/Bullet.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/sea/guns/ShotStats.h"
#include "game/sea/guns/ShotTarget.h"
#include "game/sea/wind/WorldValues.h"

namespace brisko {

// Wind has no half in its term, so it acts like an acceleration of twice its size. From the origin
// at speed 10 along x, with t = 2, wind (1, 0, 0) and gravity (0, -10, 0), x is 20 + 4 = 24 and y
// is -20.
Vector3 Bullet::BallisticPosition(Vector3 origin, Vector3 direction, float speed, float t, Vector3 wind,
                                  Vector3 gravity) {
    return origin + direction * speed * t + wind * (t * t) + gravity * (t * t / 2);
}

void Bullet::InitBullet(float startspeed, Vector3 direction) {
    Log::Info("InitBullet");
    _startSpeed = startspeed;
    _direction = direction;
    // The path starts where the object stands now, so it has to be placed at the muzzle before
    // this call.
    _origin = transform().position();
    _time = 0;
    _bulletExist = true;
}

void Bullet::Update() {
    const float dt = Time::deltaTime();
    if (_bulletExist) {
        const Vector3 w = BallisticWind(), g = BallisticGravity();
        // The first segment starts at the muzzle, so nothing between it and the first
        // frame's position is flown through.
        const Vector3 from = _time == 0 ? _origin : _position;
        _time += dt;
        _nexttime = _time + dt;
        _position = BallisticPosition(_origin, _direction, _startSpeed, _time, w, g);
        _nextPosition = BallisticPosition(_origin, _direction, _startSpeed, _nexttime, w, g);
        const Vector3 d = _nextPosition - _position;
        _bulletDeltaPath = d.magnitude();
        _bulletDirection = _bulletDeltaPath < 0.00001f ? Vector3{} : d / _bulletDeltaPath;
        transform().SetPosition(_position);

        // from was taken before the step, so the ray spans two steps: with dt at 0.02 the first
        // covers 0 to 0.04 s and the second 0.02 to 0.06 s. The overlap leaves no gap in time when
        // frame lengths vary.
        const Vector3 seg = _nextPosition - from;
        const float length = seg.magnitude();
        if (length >= 0.00001f) {
            const std::string& player = WorldValues::Instance ? WorldValues::Instance->PlayerObjectName() : std::string();
            // Nearest first: the first hit that is not the player's own collider counts.
            for (const RaycastHit& hit : Physics::RaycastAll(world(), from, seg / length, length,
                                                             Physics::DefaultRaycastLayers,
                                                             QueryTriggerInteraction::Ignore)) {
                if (!hit.collider || hit.collider->gameObject().name == player) continue;
                if (&hit.collider->gameObject() == &gameObject()) continue;
                Hit(*hit.transform());
                break;
            }
        }
    }
    // Hit may have just cleared the flag, so a bullet that hit goes in the same frame; one that
    // outlives _lifeTime is marked below and goes in the next Update.
    if (!_bulletExist) {
        Log::Info("bullet was destoyed");
        world().Destroy(&gameObject());
        return;
    }
    if (_time > _lifeTime) _bulletExist = false;
}

void Bullet::Hit(Transform& target) {
    // The recorded point is the bullet's position this frame, not the ray's contact point.
    const Vector3 at = transform().position();
    if (SetHitForce) {
        for (Collider* c : Physics::OverlapSphere(world(), at, 3)) {
            if (Rigidbody* rb = c->attachedRigidbody())
                rb->AddExplosionForce(_startSpeed, at, 3, 1, ForceMode::Impulse);
        }
    }
    ShotStats& stats = ShotStats::Get();
    ++stats.hits;
    stats.hasLastHit = true;
    stats.lastHit = at;
    if (auto* t = target.GetComponentInParent<ShotTarget>()) t->TakeHit(at);
    // Listeners run before the two lines below, so inside a handler exists() is still true and
    // lastTarget() doesn't yet give this target.
    OnCollided.Invoke(&transform(), &target);
    _inoffTarget = Ref<Transform>(&target);
    _bulletExist = false;
}

void ShotTarget::TakeHit(Vector3 point) {
    if (_broken) return;
    ++_hits;
    // With hitsToBreak at 3, two hits return here and the third breaks the target; _broken then
    // makes later hits do nothing.
    if (_hits < hitsToBreak) return;
    _broken = true;
    ++ShotStats::Get().targetsBroken;
    if (debris) world().Instantiate(debris, nullptr, transform().position(), transform().rotation());
    OnBroken.Invoke();
    gameObject().SetActive(false);
}

}  // namespace brisko
