// A cannon station: while held, the look input aims the barrel within its limits, the
// first button fires a cannonball, and holding the second button long enough and letting
// go shoots the player out along the barrel.
#pragma once

#include "game/sea/stations/ActivatorBase.h"

namespace brisko {
class ParticleSystem;
class Bullet;
}  // namespace brisko

namespace brisko::vantrell::gun {

class CannonControl : public inputs::ActivatorBase {
public:
    Ref<Transform> _barrel;
    Vector2 VerticalAngles{-10, 30};
    Vector2 HorisontalAngle{-45, 45};
    TemplateRef cannonball;
    float GunForce = 5;
    Ref<ParticleSystem> Smoke;
    TemplateRef ExplosionTemplate;
    float _speed = 0.1f;
    bool allowHollrand = true;
    float hollr_preparetime = 3;
    float hollr_force = 40;

    void Fire();
    float pitch() const { return _pitch; }
    float yaw() const { return _yaw; }
    int shotsFired() const { return _shots; }
    /// Limits an angle: ±360 folded once, then clamped to (min, max).
    static float Limit(float angle, Vector2 range);

    void Fields(FieldVisitor& v) override;

protected:
    void OnStart() override;
    void SubscribeInputssOnStart() override;
    void OnUpdateAction() override;

private:
    void CannonFire(const CallbackContext& obj);
    void HollrFire(const CallbackContext& context);
    void HollrFirePerform(const CallbackContext& obj);
    void ShowExplosion(Transform* bullet, Transform* target);

    static constexpr float _threshold = 0.01f;
    Vector3 _startBarrelRotation{};
    float _pitch = 0;
    float _yaw = 0;
    float hollr_time = 0;
    int _shots = 0;
};

/// Three keys that fire three cannons of a ship directly.
class ShipFire : public Component {
public:
    /// Binding paths of the three fire actions: the keys 1, 2 and 3 of the top row.
    std::string cannon1 = "<Keyboard>/digit1", cannon2 = "<Keyboard>/digit2", cannon3 = "<Keyboard>/digit3";
    Ref<CannonControl> Cannon1, Cannon2, Cannon3;

    void FireGun(const CallbackContext& obj);

    void Fields(FieldVisitor& v) override {
        v("cannon1", cannon1);
        v("cannon2", cannon2);
        v("cannon3", cannon3);
        v("Cannon1", Cannon1);
        v("Cannon2", Cannon2);
        v("Cannon3", Cannon3);
    }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { _actions.reset(); }

private:
    std::unique_ptr<InputActionAsset> _actions;
    InputAction* _a1 = nullptr;
    InputAction* _a2 = nullptr;
    InputAction* _a3 = nullptr;
};

}  // namespace brisko::vantrell::gun
