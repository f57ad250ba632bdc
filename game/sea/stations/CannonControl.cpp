/*
 * Adds aiming, firing and launching the player to the station, and lets ShipFire fire three
 * cannons from keys without anyone holding them. The base class calls OnUpdateAction only while
 * the station is held, and its input set raises the callbacks subscribed here. Both routes to a
 * shot end in Fire, so counting, the ball and the smoke are the same for each. ShipFire builds its
 * own action asset in Awake, and its later methods depend on the action pointers found there.
 */
#include "game/sea/stations/CannonControl.h"

#include "engine/physics/CharacterController.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderers.h"
#include "game/sea/guns/Bullet.h"
#include "game/sea/guns/ShotStats.h"

namespace brisko::vantrell::gun {

void CannonControl::Fields(FieldVisitor& v) {
    ActivatorBase::Fields(v);
    v("_barrel", _barrel);
    v("VerticalAngles", VerticalAngles);
    v("HorisontalAngle", HorisontalAngle);
    v("cannonball", cannonball);
    v("GunForce", GunForce);
    v("Smoke", Smoke);
    v("ExplosionTemplate", ExplosionTemplate);
    v("_speed", _speed);
    v("allowHollrand", allowHollrand);
    v("hollr_preparetime", hollr_preparetime);
    v("hollr_force", hollr_force);
}

float CannonControl::Limit(float angle, Vector2 range) {
    // At most one turn is removed: 370 becomes 10 and stays 10 in a range of -45 to 45, while 350
    // is not folded and clamps to 45.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return Mathf::Clamp(angle, range.x, range.y);
}

void CannonControl::OnStart() {
    Log::Info("Barrel start");
    if (_barrel) _startBarrelRotation = _barrel->localEulerAngles();
}

void CannonControl::SubscribeInputssOnStart() {
    auto map = _inpController->CannonControl();
    // The same action takes and releases the station, since SwitchPlayerInput decides by the held
    // state. For FireHollrand, started stamps the time that performed later checks.
    map.StartStopControls()->performed.AddListener(this, [this](const CallbackContext&) { SwitchPlayerInput(); });
    map.Fire()->performed.AddListener(this, [this](const CallbackContext& c) { CannonFire(c); });
    map.FireHollrand()->started.AddListener(this, [this](const CallbackContext& c) { HollrFire(c); });
    map.FireHollrand()->performed.AddListener(this, [this](const CallbackContext& c) { HollrFirePerform(c); });
}

void CannonControl::CannonFire(const CallbackContext&) { Fire(); }

void CannonControl::Fire() {
    if (!_barrel) return;
    // Counted before the ball is made, so a cannon without a cannonball template still counts its
    // shots. Fire does not ask whether the station is held, which is what lets ShipFire use it.
    ++_shots;
    ++ShotStats::Get().shotsFired;
    const Vector3 forward = _barrel->forward();
    if (cannonball) {
        GameObject* ball = world().Instantiate(cannonball, nullptr, _barrel->position() + forward * 0.5f);
        if (ball) {
            if (auto* bullet = ball->GetComponent<Bullet>()) {
                // Subscribed before InitBullet, so the listener is in place when the ball starts
                // to move. A ball without a Bullet component is just pushed through its Rigidbody
                // and shows no explosion.
                bullet->OnCollided.AddListener(this, [this](Transform* b, Transform* t) { ShowExplosion(b, t); });
                bullet->InitBullet(GunForce, forward);
            } else if (auto* rb = ball->GetComponent<Rigidbody>()) {
                rb->AddForce(forward * GunForce);
            }
        }
    }
    if (Smoke) Smoke->Play();
}

void CannonControl::ShowExplosion(Transform* bullet, Transform*) {
    if (ExplosionTemplate && bullet) world().Instantiate(ExplosionTemplate, nullptr, bullet->position());
}

void CannonControl::OnUpdateAction() {
    if (!_inpController || !_barrel) return;
    const Vector2 v = _inpController->CannonControl().Look()->ReadValue<Vector2>();
    // The squared length is compared, so 0.01 means a look input shorter than 0.1: (0.06, 0.06)
    // gives 0.0072 and is ignored.
    if (v.x * v.x + v.y * v.y < _threshold) return;
    // Both angles accumulate in fields and are limited at each step: with the default speed and
    // range, a pitch of 29.95 and an input of 1 give 30.05, held at 30.
    _pitch = Limit(_pitch + v.y * _speed, VerticalAngles);
    _yaw = Limit(v.x * _speed + _yaw, HorisontalAngle);
    _barrel->SetLocalEulerAngles({_pitch, _yaw, 0});
}

void CannonControl::HollrFire(const CallbackContext&) {
    Log::Info("HOLLRAND LOADING!");
    hollr_time = Time::time();
    if (VirtualCamera) VirtualCamera->SetActive(false);
}

void CannonControl::HollrFirePerform(const CallbackContext&) {
    // The hold must be strictly longer than the prepare time: with 3, exactly 3 seconds does
    // nothing.
    if (Time::time() - hollr_time <= hollr_preparetime) return;
    if (!_controller || !IsHeld() || !_barrel) return;
    Log::Info("HOLLRAND FIRE!");
    CharacterController* cc = _controller.get();
    // Off its grab position first, so the throw starts where the player stands.
    if (PositionOnGrab && cc->transform().parent() == &PositionOnGrab->transform()) cc->transform().SetParent(nullptr, true);
    // The controller goes on before Move because a grab may have switched it off. The station is
    // still held here, so a trigger entry raised by this is ignored. If the move itself leaves the
    // trigger, OnTriggerExit may release the player first, and the ReleasePlayer below then
    // returns at its null check.
    cc->SetEnabled(true);
    cc->Move(_barrel->forward() * hollr_force);
    ReleasePlayer();
}

void ShipFire::Awake() {
    auto action = [](const char* name, const std::string& path) {
        return nlohmann::json{{"name", name}, {"type", "Button"}, {"path", path}};
    };
    // The key paths are editable fields, so the action map is built at run time; each binding
    // refers to its action by name.
    nlohmann::json doc = {
        {"name", "ShipFire"},
        {"maps",
         {{{"name", "ShipFire"},
           {"actions", {action("cannon1", cannon1), action("cannon2", cannon2), action("cannon3", cannon3)}},
           {"bindings",
            {{{"path", cannon1}, {"action", "cannon1"}},
             {{"path", cannon2}, {"action", "cannon2"}},
             {{"path", cannon3}, {"action", "cannon3"}}}}}}}};
    try {
        _actions = InputActionAsset::FromJson(doc);
    } catch (const std::exception& e) {
        // The three action pointers stay null after a failure, and Start, OnEnable and OnDisable
        // skip null ones.
        Log::Error("ShipFire: bad fire keys: {0}", e.what());
        return;
    }
    // These point into _actions and must not be used after OnDestroy resets it.
    _a1 = _actions->FindAction("cannon1");
    _a2 = _actions->FindAction("cannon2");
    _a3 = _actions->FindAction("cannon3");
}

void ShipFire::Start() {
    for (InputAction* a : {_a1, _a2, _a3})
        if (a) a->performed.AddListener(this, [this](const CallbackContext& c) { FireGun(c); });
}

void ShipFire::OnEnable() {
    for (InputAction* a : {_a1, _a2, _a3})
        if (a) a->Enable();
}

void ShipFire::OnDisable() {
    for (InputAction* a : {_a1, _a2, _a3})
        if (a) a->Disable();
}

void ShipFire::FireGun(const CallbackContext& obj) {
    // A context without an action gives an empty list, so the log prints no path rather than
    // reading a missing binding.
    const auto bindings = obj.action ? obj.action->bindings() : std::vector<const InputBinding*>{};
    Log::Info("FIRE!{0}", bindings.empty() ? std::string() : bindings.front()->path);
    if (obj.action == _a1 && Cannon1) Cannon1->Fire();
    else if (obj.action == _a2 && Cannon2) Cannon2->Fire();
    else if (obj.action == _a3 && Cannon3) Cannon3->Fire();
}

}  // namespace brisko::vantrell::gun
