// A ballistic bullet: its path is evaluated in closed form from its start under the
// level's wind and gravity, and hits are found by a ray along the segment to the next
// frame's position, so neither its path nor its hits depend on the frame rate.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Bullet : public Component {
public:
    /// P(t) = origin + direction × speed × t + W t² + G t² / 2.
    static Vector3 BallisticPosition(Vector3 origin, Vector3 direction, float speed, float t, Vector3 wind,
                                     Vector3 gravity);

    Event<Transform*, Transform*> OnCollided;
    bool SetHitForce = false;

    void InitBullet(float startspeed, Vector3 direction);

    bool exists() const { return _bulletExist; }
    float flightTime() const { return _time; }
    Transform* lastTarget() const { return _inoffTarget.get(); }
    float lifeTime() const { return _lifeTime; }

    void Fields(FieldVisitor& v) override { v("SetHitForce", SetHitForce); }

protected:
    void Start() override { _lifeTime = 60; }
    void Update() override;

private:
    void Hit(Transform& target);

    Ref<Transform> _inoffTarget;
    float _lifeTime = 60;
    float _startSpeed = 0;
    float _time = 0;
    float _nexttime = 0;
    Vector3 _direction{}, _origin{}, _position{}, _nextPosition{}, _bulletDirection{};
    float _bulletDeltaPath = 0;
    bool _bulletExist = false;
};

}  // namespace brisko
