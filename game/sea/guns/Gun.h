// A gun: fires ballistic bullets from a magazine at a fixed rate while the trigger is held,
// reloads on request, and can show its trajectory as a line.
#pragma once

#include <array>

#include "engine/core/Engine.h"
#include "game/sea/guns/GunType.h"
#include "engine/render/Renderers.h"

namespace brisko {

class LineRenderer;

class Gun : public Component {
public:
    static constexpr int kPathPoints = 100;

    TemplateRef _bullet;
    int _LinePointOffcet = 5;
    GunType _gunType;
    bool _showPath = false;
    Ref<LineRenderer> _linePath;

    void InitNewGun();
    void StartShooting() { _isShoot = true; _shotThisPress = false; }
    void StopShooting() { _isShoot = false; }
    void GunReloading();
    void Show();
    void StopThisGun();

    bool canShoot() const { return _canShoot; }
    bool reloading() const { return _reloading; }
    int currentBulletCount() const { return _currentBulletCount; }
    float shotDelay() const { return _shotDelay; }
    int shotsFired() const { return _shotsFired; }
    /// Points of the last preview (the line's positions).
    int pathPointCount() const { return _pathCount; }
    const std::array<Vector3, kPathPoints>& points() const { return _points; }

    void Fields(FieldVisitor& v) override {
        v("_bullet", _bullet);
        v("_gunType", _gunType);
        v("_showPath", _showPath);
        v("_linePath", _linePath);
    }

protected:
    void Start() override { InitNewGun(); }
    void Update() override;
    void OnDisable() override { StopThisGun(); }

private:
    void Spawn();
    Routine Shot();
    Routine Reload();

    std::array<Vector3, kPathPoints> _points{};
    int _pathCount = 0;
    bool _isShoot = false;
    bool _canShoot = true;
    bool _reloading = false;
    bool _shotThisPress = false;
    float _shotDelay = 1;
    int _currentBulletCount = 0;
    int _shotsFired = 0;
};

}  // namespace brisko
