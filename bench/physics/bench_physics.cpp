// Physics costs on the course scene (80 x 60 box platforms). Prints, after the table:
//   mover_ns_per_move: X            our capsule mover, one Move
//   bullet_kcc_ns_per_move: Y       Bullet's btKinematicCharacterController, the same moves
//   mover_vs_bullet_kcc_ratio: R    X / Y
//   trigger_step_ns: Z              one physics step with 256 trigger boxes and 10 movers
//   course_move_and_step_ns: S      one Move and one physics step on the course
// and what each controller does with a 40-unit drop onto a 0.1 floor and a 0.25 ledge.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

using namespace brisko;

namespace {

// 4800 platforms of 3 x 3 units, a field of 240 x 180.
constexpr int kColumns = 80, kRows = 60;
constexpr float kTile = 3.0f;
// At 50 steps a second and speed 6, one move covers 0.12 units along the tangent.
constexpr float kDt = 1.0f / 50.0f;
constexpr float kSpeed = 6.0f;
double g_moverNs = 0, g_kccNs = 0, g_triggerNs = 0, g_courseStepNs = 0;

// Platform heights: a gentle pattern of steps under the step height.
float TileHeight(int i, int j) { return 0.05f * static_cast<float>((i * 7 + j * 13) % 5); }
// Boxes are 0.5 thick, so a centre 0.25 below TileHeight puts the top exactly at that height. Tile
// (1, 0) has its top at 0.10 and its centre at (-117, -0.15, -90). Tops lie between 0 and 0.2, and
// side neighbours differ by at most 0.15.
Vector3 TileCentre(int i, int j) {
    return {(static_cast<float>(i) - kColumns / 2.0f) * kTile, TileHeight(i, j) - 0.25f,
            (static_cast<float>(j) - kRows / 2.0f) * kTile};
}

// Both controllers walk the same circle: a fixed step along the tangent.
Vector3 WalkStep(Vector3 at) {
    // The tangent is the horizontal radius turned by 90 degrees. From (30, y, 0) the step is
    // (-0.06, 0, 0.12): 0.12 along the tangent plus a pull of 0.002 times the radius. A straight
    // tangent step drifts outward, but far out the pull is stronger, so an unhindered walker
    // spirals in until the two balance at a radius of about 1.9.
    Vector3 tangent = Vector3{-at.z, 0, at.x}.normalized();
    // On the axis itself there is no tangent, so any fixed direction gets the walker moving.
    if (tangent == Vector3::zero()) tangent = Vector3::forward();
    Vector3 inward = Vector3{-at.x, 0, -at.z} * 0.002f;
    return tangent * (kSpeed * kDt) + inward;
}

// The course for our own mover, ready to measure once constructed: platforms placed, player
// landed.
struct Course {
    World world;
    CharacterController* cc = nullptr;
    Course() {
        for (int i = 0; i < kColumns; ++i)
            for (int j = 0; j < kRows; ++j) {
                GameObject* go = world.CreateGameObject("Platform");
                go->transform().SetPosition(TileCentre(i, j));
                go->AddComponent<BoxCollider>()->SetSize({kTile, 0.5f, kTile});
            }
        GameObject* player = world.CreateGameObject("Player");
        player->transform().SetPosition({30, 1, 0});
        cc = player->AddComponent<CharacterController>();
        // Lifts the capsule's centre one unit above the transform, so the transform's position
        // stands for the feet.
        cc->SetCenter({0, 1, 0});
        // A few steps settle the broadphase as a running game has it.
        for (int i = 0; i < 4; ++i) PhysicsWorld::Of(world).PhysicsStep(world, kDt);
        // The player starts at height 1, and these moves ask for 10 units down in total, so it is
        // resting on a platform before any timing begins.
        for (int i = 0; i < 20; ++i) cc->Move({0, -0.5f, 0});
    }
};

// The same platforms for Bullet's controller. Bullet holds plain pointers to these parts, so the
// member order matters: the world is declared after what it is built from, and is destroyed before
// it.
struct BulletCourse {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btGhostPairCallback ghostCallback;
    btBoxShape tileShape{btVector3(kTile / 2, 0.25f, kTile / 2)};
    std::vector<std::unique_ptr<btCollisionObject>> tiles;
    // Bullet's height excludes the two caps: 1.0 plus twice the radius 0.5 makes a capsule 2 units
    // tall, with its centre 1 above the feet.
    btCapsuleShape capsule{0.5f, 1.0f};
    btPairCachingGhostObject ghost;
    std::unique_ptr<btKinematicCharacterController> kcc;

    // Without tiles the world starts empty, for the scenes that Behaviour builds itself.
    explicit BulletCourse(bool withTiles = true) {
        // Bullet records a ghost object's overlaps only through this callback. Without it the
        // controller would find nothing to collide with.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        world.setGravity(btVector3(0, -9.81f, 0));
        if (withTiles)
            for (int i = 0; i < kColumns; ++i)
                for (int j = 0; j < kRows; ++j) AddBox(TileCentre(i, j), &tileShape);
        ghost.setCollisionShape(&capsule);
        ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        Place({30, 1, 0});
        // Bullet pairs two objects only if each one's mask accepts the other's group. The ghost
        // accepts static objects, and AddBox gives boxes a mask of everything but static, so boxes
        // meet the character but not each other.
        world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        // The step height of 0.3 clears both the 0.15 steps of the course and the 0.25 ledge in
        // Behaviour.
        kcc = std::make_unique<btKinematicCharacterController>(&ghost, &capsule, 0.3f, btVector3(0, 1, 0));
        kcc->setGravity(btVector3(0, -9.81f, 0));
        kcc->setMaxSlope(45.0f * kDeg2Rad);
        // Zero substeps makes Bullet take one step of exactly the given length. The controller is
        // not registered with the world as an action, so stepping the world does not move it;
        // updateAction has to be called by hand.
        for (int i = 0; i < 4; ++i) world.stepSimulation(kDt, 0, kDt);
        for (int i = 0; i < 50; ++i) kcc->updateAction(&world, kDt);
    }
    // The world outlives the ghost and the tiles, because they are declared after it. They must
    // leave it here, or its own destructor would visit objects already destroyed.
    ~BulletCourse() {
        world.removeCollisionObject(&ghost);
        for (auto& t : tiles) world.removeCollisionObject(t.get());
    }
    // The collision object belongs to tiles, but the shape stays the caller's: Bullet stores only
    // its pointer, which lets all platforms share one tileShape.
    void AddBox(Vector3 centre, btCollisionShape* shape) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
        world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        tiles.push_back(std::move(o));
    }
    void Place(Vector3 feet) {
        // Callers give foot positions, as with our mover; the ghost's origin is the capsule's
        // centre, 1 higher. Feet undoes the same offset.
        ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(feet.x, feet.y + 1, feet.z)));
    }
    Vector3 Feet() const {
        btVector3 p = ghost.getWorldTransform().getOrigin();
        return {p.x(), p.y() - 1, p.z()};
    }
};

// Times Move alone, with no physics step. The downward part is a constant 0.196 units a move
// rather than a growing fall, enough to keep the mover pressed to the platforms.
void BM_MoverCourse(benchmark::State& state) {
    Course course;
    CharacterController* cc = course.cc;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Vector3 at = cc->transform().position();
        benchmark::DoNotOptimize(cc->Move(WalkStep(at) + Vector3{0, -9.81f * kDt, 0}));
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    g_moverNs = ns / static_cast<double>(state.iterations());
    // Shows in the table whether the mover ended on the ground; a mover that had left the course
    // would make the timing meaningless.
    state.counters["grounded"] = cc->isGrounded();
}
BENCHMARK(BM_MoverCourse);

// Steers with the same WalkStep, but from this controller's own position, so the two paths can
// drift apart slightly.
void BM_BulletKccCourse(benchmark::State& state) {
    BulletCourse course;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Vector3 step = WalkStep(course.Feet());
        // Bullet takes this as the displacement for one update, not a speed, so the step goes in
        // unscaled. It has no downward part because the controller applies its own gravity.
        course.kcc->setWalkDirection(btVector3(step.x, step.y, step.z));
        course.kcc->updateAction(&course.world, kDt);
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    g_kccNs = ns / static_cast<double>(state.iterations());
    state.counters["grounded"] = course.kcc->onGround();
}
BENCHMARK(BM_BulletKccCourse);

// Makes the same moves as BM_MoverCourse and adds a physics step after each, so the difference
// between the two results is roughly the cost of the step.
void BM_CourseStep(benchmark::State& state) {
    Course course;
    PhysicsWorld& pw = PhysicsWorld::Of(course.world);
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Vector3 at = course.cc->transform().position();
        course.cc->Move(WalkStep(at) + Vector3{0, -9.81f * kDt, 0});
        pw.PhysicsStep(course.world, kDt);
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    g_courseStepNs = ns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CourseStep);

void BM_TriggerStep(benchmark::State& state) {
    World world;
    GameObject* floor = world.CreateGameObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            GameObject* go = world.CreateGameObject("Zone");
            // Zones stand 4 apart and are 2 wide, from -32 to 28 on both axes, with their
            // undersides on the floor's top at 0.
            go->transform().SetPosition({(i - 8) * 4.0f, 1, (j - 8) * 4.0f});
            auto* box = go->AddComponent<BoxCollider>();
            box->SetSize({2, 2, 2});
            box->SetIsTrigger(true);
        }
    std::vector<CharacterController*> movers;
    for (int k = 0; k < 10; ++k) {
        GameObject* go = world.CreateGameObject("Mover");
        go->transform().SetPosition({(k - 5) * 3.0f, 0.1f, 0});
        auto* cc = go->AddComponent<CharacterController>();
        cc->SetCenter({0, 1, 0});
        movers.push_back(cc);
    }
    PhysicsWorld& pw = PhysicsWorld::Of(world);
    int frame = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each mover walks back and forth across the zones.
        float x = std::sin(static_cast<float>(frame++) * 0.05f) * 8.0f;
        // Positions are set directly instead of through Move, so the time is almost all the
        // physics step's. The shared x swings between -8 and 8; at frame 0 mover 0 stands at x -15
        // and mover 9 at 12, each on its own z.
        for (size_t k = 0; k < movers.size(); ++k)
            movers[k]->transform().SetPosition({x + (static_cast<float>(k) - 5) * 3.0f, 0.1f, static_cast<float>(k)});
        pw.PhysicsStep(world, kDt);
    }
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    g_triggerNs = ns / static_cast<double>(state.iterations());
    // The pair count after the last step, a sign that the movers really overlapped zones.
    state.counters["pairs"] = static_cast<double>(pw.triggerPairCount());
}
BENCHMARK(BM_TriggerStep);

// What each controller does with one 40-unit fall onto a 0.1 floor, and with a 0.25 ledge.
void Behaviour() {
    {
        // The floor reaches from -0.1 to 0 and the feet start at 2, so a single Move aims for -38.
        // Only a sweep along the path can notice so thin a floor.
        World world;
        GameObject* floor = world.CreateGameObject("Thin");
        floor->transform().SetPosition({0, -0.05f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({20, 0.1f, 20});
        GameObject* player = world.CreateGameObject("Player");
        player->transform().SetPosition({0, 2, 0});
        auto* cc = player->AddComponent<CharacterController>();
        cc->SetCenter({0, 1, 0});
        cc->Move({0, -40, 0});
        std::printf("mover_40_unit_drop_feet_y: %.3f (%s)\n", player->transform().position().y,
                    player->transform().position().y > 0 ? "held by the floor" : "tunnelled");
    }
    {
        BulletCourse b(false);
        btBoxShape thin(btVector3(10, 0.05f, 10));
        b.AddBox({0, -0.05f, 0}, &thin);
        b.Place({0, 2, 0});
        // The constructor's 50 updates ran in an empty world, so the controller has been falling.
        // This drops the speed it gained, which would otherwise add to the measured fall.
        b.kcc->reset(&b.world);
        // Falling 40 units in one 0.02 s step takes 2000 units a second, so the cap must lie well
        // above that.
        b.kcc->setFallSpeed(1e6f);
        // Here 40 / 0.0004 is 100000: one step gains a speed of 2000, and that speed over 0.02 s
        // covers 40 units.
        b.kcc->setGravity(btVector3(0, -40.0f / (kDt * kDt), 0));  // one step falls 40 units
        b.kcc->setWalkDirection(btVector3(0, 0, 0));
        b.kcc->updateAction(&b.world, kDt);
        float y = b.Feet().y;
        std::printf("bullet_kcc_40_unit_drop_feet_y: %.3f (%s)\n", y, y > -0.2f ? "held by the floor" : "tunnelled");
    }
    {
        // The ledge spans x 2 to 6 with its top at 0.25. Forty moves of 0.1 lead from 0 to about
        // 4, the middle of the ledge, unless its edge stops the mover; a final height above 0.2
        // therefore means it climbed.
        World world;
        GameObject* floor = world.CreateGameObject("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
        GameObject* ledge = world.CreateGameObject("Ledge");
        ledge->transform().SetPosition({4, 0.125f, 0});
        ledge->AddComponent<BoxCollider>()->SetSize({4, 0.25f, 4});
        GameObject* player = world.CreateGameObject("Player");
        player->transform().SetPosition({0, 0.5f, 0});
        auto* cc = player->AddComponent<CharacterController>();
        cc->SetCenter({0, 1, 0});
        for (int i = 0; i < 10; ++i) cc->Move({0, -0.5f, 0});
        // The constant downward part keeps the mover on the ground while it walks, and brings it
        // down again after a step.
        for (int i = 0; i < 40; ++i) cc->Move({0.1f, -0.2f, 0});
        Vector3 p = player->transform().position();
        std::printf("mover_0.25_ledge: x %.2f y %.2f (%s)\n", p.x, p.y, p.y > 0.2f ? "climbed" : "stuck");
    }
    {
        BulletCourse b(false);
        // Bullet takes half extents, so these are the same 40 x 1 x 40 floor and 4 x 0.25 x 4
        // ledge as in the mover's scene.
        btBoxShape floor(btVector3(20, 0.5f, 20)), ledge(btVector3(2, 0.125f, 2));
        b.AddBox({0, -0.5f, 0}, &floor);
        b.AddBox({4, 0.125f, 0}, &ledge);
        b.Place({0, 0.5f, 0});
        b.kcc->reset(&b.world);
        b.kcc->setWalkDirection(btVector3(0, 0, 0));
        // One second without walking lets the capsule land before it heads for the ledge.
        for (int i = 0; i < 50; ++i) b.kcc->updateAction(&b.world, kDt);
        b.kcc->setWalkDirection(btVector3(0.1f, 0, 0));
        for (int i = 0; i < 40; ++i) b.kcc->updateAction(&b.world, kDt);
        Vector3 p = b.Feet();
        std::printf("bullet_kcc_0.25_ledge: x %.2f y %.2f (%s)\n", p.x, p.y, p.y > 0.2f ? "climbed" : "stuck");
    }
}

}  // namespace

int main(int argc, char** argv) {
    return brisko::bench::RunAndPrint(argc, argv, [] {
        std::printf("mover_ns_per_move: %.1f\n", g_moverNs);
        std::printf("bullet_kcc_ns_per_move: %.1f\n", g_kccNs);
        // Skipped when the Bullet benchmark did not run, as there would be nothing to divide by.
        if (g_kccNs > 0) std::printf("mover_vs_bullet_kcc_ratio: %.3f\n", g_moverNs / g_kccNs);
        std::printf("trigger_step_ns: %.1f\n", g_triggerNs);
        std::printf("course_move_and_step_ns: %.1f\n", g_courseStepNs);
        // Runs after the measurements, so its scenes add nothing to the timings.
        Behaviour();
    });
}
