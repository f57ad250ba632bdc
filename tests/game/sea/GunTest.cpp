// Bullets, guns and the first-person movers, in headless worlds with exact steps.
#include <cmath>

#include "engine/input/InputSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/fps/NewPlayerController.h"
#include "game/character/fps/PlayerController.h"
#include "game/character/fps/PlayerController2.h"
#include "game/character/fps/Walk.h"
#include "game/sea/guns/Bullet.h"
#include "game/sea/guns/Gun.h"
#include "game/sea/guns/ShotStats.h"
#include "game/sea/guns/ShotTarget.h"
#include "game/sea/wind/WorldValues.h"
#include "tests/game/sea/SeaWorld.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

GameObject* Wall(World& w, const std::string& name, Vector3 at, Vector3 size) {
    GameObject* go = w.CreateGameObject(name);
    go->transform().SetPosition(at);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

/// A world with a windmill pointing +x and wind speed 2: W = (2, 0, 0).
struct Range {
    World w;
    Range() {
        GameObject* mill = w.CreateGameObject("Mill");
        mill->transform().SetEulerAngles({0, 90, 0});
        auto* values = w.CreateGameObject("Values")->AddComponent<WorldValues>();
        SetFields(*values, {{"_windMill", "Mill"}, {"_windSpeed", 2}});
        w.Frame(kStep);
        // The counters in ShotStats are shared between worlds, so each range starts them at zero;
        // otherwise hits from an earlier case would add to the counts checked below.
        ShotStats::Reset();
    }
    // The bullet is placed before InitBullet so that its flight starts at from. The world removes
    // it after a hit or at the end of its lifetime, so a caller that steps past that point needs a
    // Ref, not the bare pointer.
    Bullet* Fire(Vector3 from, Vector3 dir, float speed) {
        GameObject* b = w.CreateGameObject("Ball");
        b->transform().SetPosition(from);
        auto* bullet = b->AddComponent<Bullet>();
        bullet->InitBullet(speed, dir);
        return bullet;
    }
};

}  // namespace

TEST(Bullet, FliesTheClosedFormPathWhateverTheFrameLengths) {
    Range r;
    Bullet* b = r.Fire({0, 100, 0}, Vector3{0, 0, 1}, 30);
    const Vector3 w{2, 0, 0}, g{0, -9.8f, 0};
    // A stepped flight with the same forces: velocity 30 z + 2 W t + G t (wind term without ½).
    Vector3 p{0, 100, 0};
    Vector3 v{0, 0, 30};
    const double dts[] = {0.01, 0.033, 0.02, 0.05, 0.016, 0.021};
    float t = 0;
    for (double dt : dts) {
        r.w.Frame(dt);
        const float h = static_cast<float>(dt);
        // For a constant force this step is exact at any length, as long as the position advances
        // with the old velocity before the velocity changes. Over the 0.15 s in dts it gives a
        // wind offset of 2 × 0.15² = 0.045 along x and a distance of 30 × 0.15 = 4.5 along z.
        p += v * h + (w * 2 + g) * (h * h / 2);
        v += (w * 2 + g) * h;
        t += h;
    }
    ExpectNear(b->transform().position(), p, 1e-3f);
    ExpectNear(b->transform().position(), Bullet::BallisticPosition({0, 100, 0}, {0, 0, 1}, 30, t, w, g), 1e-4f);
}

TEST(Bullet, HitsByRayBetweenPositionsEvenAtHighSpeed) {
    struct Case {
        float speed;
        bool playerInFront;
    };
    // A frame is 0.02 s, so at 3000 the bullet covers 60 units in one frame and jumps past both
    // walls; even at 50 it moves 1 unit, far more than the wall's 0.05. Looking only at the end
    // positions could miss them.
    for (Case c : {Case{50, false}, Case{3000, false}, Case{3000, true}}) {
        Range r;
        Wall(r.w, "Thin", {0, 100, 20}, {4, 4, 0.05f});
        Wall(r.w, "Far", {0, 100, 30}, {4, 4, 0.05f});
        if (c.playerInFront) Wall(r.w, "Player", {0, 100, 10}, {4, 4, 1});  // the shooter's own collider
        Bullet* b = r.Fire({0, 100, 0}, {0, 0, 1}, c.speed);
        Ref<Bullet> ref(b);
        Transform* seen = nullptr;
        b->OnCollided.AddListener([&](Transform*, Transform* target) { seen = target; });
        for (int i = 0; i < 60 && !seen; ++i) r.w.Frame(kStep);
        ASSERT_NE(seen, nullptr) << c.speed;
        EXPECT_EQ(seen->gameObject().name, "Thin") << "the nearest, not the far wall nor the player";
        EXPECT_EQ(ShotStats::Get().hits, 1);
        r.w.Frame(kStep);
        EXPECT_FALSE(ref) << "a bullet goes with its hit";
    }
}

TEST(Bullet, AHitPushesAndBreaksItsTarget) {
    Range r;
    GameObject* target = Wall(r.w, "Target", {0, 100, 8}, {2, 2, 2});
    auto* rb = target->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    auto* shot = target->AddComponent<ShotTarget>();
    shot->hitsToBreak = 2;
    for (int n = 0; n < 2; ++n) {
        Bullet* b = r.Fire({0, 100, 0}, {0, 0, 1}, 60);
        b->SetHitForce = true;
        for (int i = 0; i < 20; ++i) r.w.Frame(kStep);
        if (n == 0) {
            EXPECT_GT(rb->velocity().z, 0.5f) << "pushed away from the blast";
            EXPECT_FALSE(shot->broken());
            // The first hit has moved the target. It goes back into the line of fire, and at rest,
            // so that the second bullet meets it within its 20 frames.
            target->transform().SetPosition({0, 100, 8});
            rb->SetVelocity({});
        }
    }
    EXPECT_TRUE(shot->broken());
    EXPECT_FALSE(target->activeSelf());
    EXPECT_EQ(ShotStats::Get().targetsBroken, 1);
}

TEST(Bullet, OneThatHitsNothingGoesAFrameAfterItsLifetime) {
    Range r;
    Ref<Bullet> ref(r.Fire({0, 1000, 0}, {0, 1, 0}, 1));
    int frames = 0;
    // The lifetime is 60 / 0.02 = 3000 frames. The limit of 4000 only keeps a bullet that does not
    // age from looping for ever, and ref is tested first because flightTime cannot be read once
    // the bullet is gone.
    while (ref && ref->flightTime() <= 60 && frames < 4000) {
        r.w.Frame(kStep);
        ++frames;
    }
    ASSERT_TRUE(ref) << "alive through its 60 s";
    EXPECT_NEAR(frames * 0.02f, 60.0f, 0.05f);
    r.w.Frame(kStep);
    EXPECT_FALSE(ref) << "gone the frame after";
}

TEST(Gun, MagazineRateAndReloadTiming) {
    struct Case {
        int magazine;
        int perShot;
        float rate;
        int shotsHeld;  // shots while the trigger stays down for 5 s
    };
    // At 10 shots a second the 5 s would allow about 50, so the magazine sets the limit: 6 / 2 = 3
    // shots, and with 4 per shot a second one still goes off on the remaining 2. With rate 0 the
    // first shot fires but no other follows.
    const Case cases[] = {{6, 2, 10, 3}, {6, 4, 10, 2}, {0, 1, 10, 0}, {6, 1, 0, 1}};
    for (const Case& c : cases) {
        World w;
        auto* gun = w.CreateGameObject("Gun")->AddComponent<Gun>();
        gun->_gunType.BulletSpeed = 100;
        gun->_gunType.MagazineSize = {c.magazine};
        gun->_gunType.BulletPerShoot = c.perShot;
        gun->_gunType.FireRate = c.rate;
        gun->_gunType.ReloadingTime = 1;
        w.Frame(kStep);
        gun->StartShooting();
        for (int i = 0; i < 250; ++i) w.Frame(kStep);
        EXPECT_EQ(gun->shotsFired(), c.shotsHeld) << c.magazine << "/" << c.perShot << " rate " << c.rate;
        EXPECT_EQ(gun->_LinePointOffcet, 2);
        const int before = gun->shotsFired();
        // The trigger was not let go, so the gun fires again by itself once the reload is over: 49
        // frames are 0.98 s, just short of it, and 5 more make 1.08 s. shotsFired keeps counting
        // across the reload.
        gun->GunReloading();
        for (int i = 0; i < 49; ++i) w.Frame(kStep);
        EXPECT_EQ(gun->shotsFired(), before) << "still reloading";
        for (int i = 0; i < 5; ++i) w.Frame(kStep);
        if (c.magazine > 0 && c.rate > 0) {
            EXPECT_GT(gun->shotsFired(), before) << "ready again after 1 s";
        }
        if (c.magazine == 0) {
            EXPECT_EQ(gun->shotsFired(), 0) << "an empty magazine setting never fires";
        }
    }
    World w;
    auto* fast = w.CreateGameObject("Fast")->AddComponent<Gun>();
    fast->_gunType.BulletSpeed = 200;
    fast->InitNewGun();
    EXPECT_EQ(fast->_LinePointOffcet, -1);
}

TEST(FirstPerson, ASecondControllerRemovesItselfAndWalkCasts16GroundRays) {
    World w;
    Wall(w, "Floor", {0, -0.5f, 0}, {1.2f, 1, 1.2f});  // a ledge: the capsule hangs over its edge
    GameObject* p = w.CreateGameObject("Player");
    // The floor ends at x = 0.6, so a ray straight down from the centre at 0.9 misses it. Only
    // rays starting at least 0.3 further in can find the ground.
    p->transform().SetPosition({0.9f, 1.02f, 0});
    auto* cc = p->AddComponent<CharacterController>();
    auto* walk = p->AddComponent<Walk>();
    auto* pc = p->AddComponent<PlayerController>();
    SetFields(*pc, {{"_character", "Player"}, {"_curMovement", "Player"}});
    auto* second = w.CreateGameObject("Other")->AddComponent<PlayerController>();
    // The second controller is marked at once but is gone from its object only after the next
    // frame. The object itself stays, which is why Find still returns it below.
    EXPECT_TRUE(second->IsDestroying());
    w.Frame(kStep);
    EXPECT_EQ(PlayerController::Instance.get(), pc);
    EXPECT_EQ(w.Find("Other")->GetComponent<PlayerController>(), nullptr);
    EXPECT_EQ(walk->groundRays(), 16);
    EXPECT_TRUE(walk->isGrounded()) << "only the outer ring is over the floor";
    (void)cc;
}

TEST(FirstPerson, AWalkJumpRisesForItsDurationThenFalls) {
    World w;
    Wall(w, "Floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* p = w.CreateGameObject("Player");
    p->transform().SetPosition({0, 1.1f, 0});
    p->AddComponent<CharacterController>();
    auto* walk = p->AddComponent<Walk>();
    auto* pc = p->AddComponent<PlayerController>();
    SetFields(*pc, {{"_character", "Player"}, {"_curMovement", "Player"}});
    // Gives the player time to settle, since the jump height and the landing are measured from
    // where it stands.
    for (int i = 0; i < 30; ++i) w.Frame(kStep);
    ASSERT_TRUE(walk->isGrounded());
    const float ground = p->transform().position().y;
    walk->JumpValue();
    float top = ground;
    int risingFrames = 0;
    for (int i = 0; i < 120; ++i) {
        const float before = p->transform().position().y;
        w.Frame(kStep);
        top = std::max(top, p->transform().position().y);
        // The margin keeps rounding noise from counting as rising. A rise of 1 s is about 50 of
        // the 120 frames, which leaves 1.4 s to come down.
        if (p->transform().position().y > before + 1e-4f) ++risingFrames;
    }
    EXPECT_NEAR(top - ground, 1.1f, 0.15f) << "the curve's height plus the take-off";
    EXPECT_NEAR(risingFrames * 0.02f, 1.0f, 0.1f) << "rises for the jump's duration";
    EXPECT_NEAR(p->transform().position().y, ground, 0.05f) << "and lands again";
}

TEST(FirstPerson, SpeedBlendsAndTheCrouchCameraRunsOneRoutineAtATime) {
    World w;
    w.time().fixedDeltaTime = 0.025f;  // so that 0.25 s is a whole number of steps
    auto* speed = w.CreateGameObject("Speed")->AddComponent<PlayerSpeed>();
    speed->SetSpeed(2);
    for (int i = 0; i < 30; ++i) w.Frame(0.025);
    EXPECT_NEAR(speed->Speed(), 2, 1e-5f);
    speed->SetSpeed(4);
    for (int i = 0; i < 10; ++i) w.Frame(0.025);
    EXPECT_NEAR(speed->Speed(), 3, 1e-4f);
    w.time().fixedDeltaTime = 0.02f;

    Wall(w, "Floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* p = w.CreateGameObject("P2");
    p->transform().SetPosition({0, 1, 0});
    GameObject* cam = w.CreateGameObject("Cam", &p->transform());
    cam->transform().SetLocalPosition({0, 0.8f, 0});
    p->AddComponent<CharacterController>();
    auto* c2 = p->AddComponent<PlayerController2>();
    SetFields(*c2, {{"_character", "P2"}, {"_characterCamera", "P2/Cam"}});
    InputSystem& input = InputSystem::Ensure(w);
    input.keyboard().Press("leftCtrl");
    // The key stays down for 40 frames, so a routine started per frame instead of per change would
    // show up in the count.
    for (int i = 0; i < 40; ++i) w.Frame(kStep);
    EXPECT_EQ(c2->cameraRoutinesStarted(), 1) << "one routine for the whole crouch";
    EXPECT_NEAR(cam->transform().localPosition().y, 0.575f, 1e-4f);
    input.keyboard().Release("leftCtrl");
    for (int i = 0; i < 40; ++i) w.Frame(kStep);
    EXPECT_EQ(c2->cameraRoutinesStarted(), 2);
    EXPECT_NEAR(cam->transform().localPosition().y, 0.8f, 1e-4f);
    // The jump key is taken in the air too: a second press 0.8 s in starts the 1 s jump over.
    auto tap = [&] {
        input.keyboard().Press("space");
        w.Frame(kStep);
        input.keyboard().Release("space");
    };
    tap();
    for (int i = 0; i < 40; ++i) w.Frame(kStep);
    ASSERT_TRUE(c2->isJump());
    tap();
    // Taps and waits add up to 77 frames, 1.54 s from the first press but only about 0.72 s into
    // the second jump. Had the second press been ignored, the first jump would have ended by now.
    for (int i = 0; i < 35; ++i) w.Frame(kStep);
    EXPECT_TRUE(c2->isJump()) << "1.5 s after the first press, still in the second jump";
}
