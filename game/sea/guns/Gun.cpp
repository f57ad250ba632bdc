/*
 * Fires bullets on a timer, counts down a magazine, and samples the flight path into a line.
 * Update drives it: while the trigger flag is set and _canShoot holds, Spawn creates the bullet
 * and Shot pays for it and runs the delay. Shot and Reload are routines sharing _canShoot and
 * _currentBulletCount with Update, so whatever stops them must also restore those flags.
 * InitNewGun has to run after a change of _gunType, because the delay and the magazine are derived
 * there.
 */
#include "game/sea/guns/Gun.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "game/sea/guns/Bullet.h"
#include "game/sea/guns/ShotStats.h"
#include "game/sea/wind/WorldValues.h"

namespace brisko {

void Gun::InitNewGun() {
    // Integer division: a speed of 40 gives 120 / 30 = 4, so the preview starts 4 × 0.02 = 0.08 s
    // along the flight.
    _LinePointOffcet = (160 - static_cast<int>(_gunType.BulletSpeed)) / 30;
    // A rate of 0 or less fires once per pull of the trigger instead of dividing by zero.
    _shotDelay = _gunType.FireRate > 0 ? 1.0f / _gunType.FireRate : 0.0f;
    _currentBulletCount = _gunType.Magazine();
    _canShoot = _currentBulletCount > 0;
}

void Gun::Update() {
    if (_showPath)
        Show();
    else if (_linePath && _linePath->gameObject().activeSelf())
        _linePath->gameObject().SetActive(false);
    if (!_isShoot || !_canShoot || _currentBulletCount <= 0) return;
    // With no fire rate, a held trigger stops here after its first shot until StartShooting clears
    // the flag.
    if (_gunType.FireRate <= 0 && _shotThisPress) return;
    _shotThisPress = true;
    Spawn();
    StartRoutine(Shot());
}

// Both shot counters rise even when no bullet template is set.
void Gun::Spawn() {
    ++_shotsFired;
    ++ShotStats::Get().shotsFired;
    if (!_bullet) return;
    GameObject* b = world().Instantiate(_bullet, nullptr, transform().position(), Quaternion::identity());
    if (!b) return;
    b->transform().SetEulerAngles(transform().eulerAngles());
    Bullet* bullet = b->GetComponent<Bullet>();
    if (!bullet) bullet = b->AddComponent<Bullet>();
    bullet->InitBullet(_gunType.BulletSpeed, transform().forward());
}

Routine Gun::Shot() {
    _canShoot = false;
    // The count may drop below zero, which is why the tests compare with 0 instead of testing for
    // equality: 5 rounds at 2 per shot go 3, 1, -1, giving three shots.
    _currentBulletCount -= _gunType.BulletPerShoot;
    co_await Wait::Seconds(_shotDelay);
    _canShoot = _currentBulletCount > 0;
}

void Gun::GunReloading() {
    if (_reloading) return;
    StartRoutine(Reload());
}

Routine Gun::Reload() {
    _reloading = true;
    co_await Wait::Seconds(_gunType.ReloadingTime);
    _reloading = false;
    // The magazine is replaced, not topped up, so leftover rounds are not carried over.
    _currentBulletCount = _gunType.Magazine();
    // An empty magazine setting stays empty: nothing to shoot, nothing to reload for.
    _canShoot = _currentBulletCount > 0;
}

void Gun::StopThisGun() {
    // Stopped routines never reach their last lines. Without the resets below, _reloading would
    // stay true and GunReloading would refuse every later call.
    StopAllRoutines();
    _reloading = false;
    // A shot's wait cut short leaves the gun ready if it has rounds.
    _canShoot = _currentBulletCount > 0;
}

void Gun::Show() {
    if (_linePath && !_linePath->gameObject().activeSelf()) _linePath->gameObject().SetActive(true);
    const Vector3 origin = transform().position();
    const Vector3 dir = transform().forward();
    const float speed = _gunType.BulletSpeed;
    const Vector3 w = BallisticWind(), g = BallisticGravity();
    const std::string player = WorldValues::Instance ? WorldValues::Instance->PlayerObjectName() : std::string();
    _pathCount = kPathPoints;
    for (int i = 0; i < kPathPoints; ++i) {
        const float t = static_cast<float>(_LinePointOffcet + i) * 0.02f;
        const float tn = static_cast<float>(_LinePointOffcet + i + 1) * 0.02f;
        _points[i] = Bullet::BallisticPosition(origin, dir, speed, t, w, g);
        const Vector3 next = Bullet::BallisticPosition(origin, dir, speed, tn, w, g);
        const Vector3 d = next - _points[i];
        const float len = d.magnitude();
        // A segment this short has no usable direction, and d / len could divide by zero.
        if (len < 0.00001f) continue;
        bool stop = false;
        for (const RaycastHit& hit : Physics::RaycastAll(world(), _points[i], d / len, len, Physics::DefaultRaycastLayers,
                                                         QueryTriggerInteraction::Ignore)) {
            if (!hit.collider || hit.collider->gameObject().name == player) continue;
            stop = true;
            break;
        }
        if (stop) {
            // The line ends at the start of the blocked segment, just short of the obstacle; later
            // entries of _points keep older values.
            _pathCount = i + 1;
            break;
        }
    }
    if (_linePath) _linePath->SetPositions(std::vector<Vector3>(_points.begin(), _points.begin() + _pathCount));
}

}  // namespace brisko
