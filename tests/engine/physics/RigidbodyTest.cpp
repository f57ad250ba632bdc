/*
 * Steps rigid bodies a known number of times and compares them with sums worked out by hand. The
 * integration is semi-implicit Euler: a step updates the velocity first and then moves the body by
 * the new velocity, so the expected positions differ slightly from the continuous formulas. Frames
 * last kStep, the length of a physics step, so forces set before a frame act in exactly one step.
 * Later tests cover kinematic motion, teleports, child colliders, collision callbacks and loading
 * from scene data.
 */
#include <cmath>

#include "PhysicsFixture.h"

namespace brisko::test {
namespace {

class RigidbodyTest : public PhysicsFixture {
protected:
    // Builds a sphere of radius 0.5 with a body. Gravity is off unless asked for, so that only
    // what the test applies moves the ball.
    Rigidbody* Ball(Vector3 at, float mass = 2, bool gravity = false) {
        GameObject* go = world.CreateGameObject("Ball");
        go->transform().SetPosition(at);
        go->AddComponent<SphereCollider>()->SetRadius(0.5f);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(mass);
        rb->SetUseGravity(gravity);
        return rb;
    }
    void Frame() { world.Step(1, kStep); }
};

TEST_F(RigidbodyTest, ForceModesMatchTheirClosedForms) {
    const float m = 2, dt = kStep;
    const Vector3 f{4, 0, 0};
    struct Case {
        ForceMode mode;
        float velocityAfterOneStep;
    };
    // With mass 2, force 4 and a step of 0.02 the velocities are 0.04, 0.08, 2 and 4. Force and
    // Acceleration scale with the step, Impulse and VelocityChange do not; Force and Impulse
    // divide by the mass.
    for (Case c : {Case{ForceMode::Force, 4 / m * dt}, Case{ForceMode::Acceleration, 4 * dt},
                   Case{ForceMode::Impulse, 4 / m}, Case{ForceMode::VelocityChange, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Stage s;
        GameObject* go = s.world.CreateGameObject("Ball");
        go->AddComponent<SphereCollider>();
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetMass(m);
        rb->SetUseGravity(false);
        rb->AddForce(f, c.mode);
        s.world.Step(1, dt);
        EXPECT_NEAR(rb->velocity().x, c.velocityAfterOneStep, 1e-5);
        // Semi-implicit Euler: the position moves by the new velocity over the step.
        EXPECT_NEAR(go->transform().position().x, c.velocityAfterOneStep * dt, 1e-6);
    }
}

TEST_F(RigidbodyTest, ExplosionPushesAwayWeakerWithDistance) {
    auto* near = Ball({1, 0, 0}, 1);
    auto* far = Ball({0, 0, 2}, 1);
    auto* outside = Ball({-4, 0, 0}, 1);
    for (auto* rb : {near, far, outside}) rb->AddExplosionForce(10, {0, 0, 0}, 3, 0, ForceMode::Impulse);
    // The push fades linearly to zero at the radius: 10 * 2/3 = 6.67 at distance 1 and 3.33 at
    // distance 2, while the ball at distance 4 gets nothing. With mass 1 the impulse equals the
    // velocity, which is readable before a step has run.
    EXPECT_NEAR(near->velocity().x, 10 * (1 - 1.0f / 3), 1e-4);
    EXPECT_NEAR(far->velocity().z, 10 * (1 - 2.0f / 3), 1e-4);
    EXPECT_EQ(outside->velocity(), Vector3::zero());
    // The upward modifier tilts the push upwards.
    auto* lifted = Ball({0, 0, -1}, 1);
    lifted->AddExplosionForce(10, {0, 0, 0}, 3, 1, ForceMode::VelocityChange);
    // A modifier of 1 acts as if the blast came from one unit lower. The direction becomes (0, 1,
    // -1), 45 degrees up, so y holds the square root of 0.5 of the speed.
    EXPECT_NEAR(lifted->velocity().y, lifted->velocity().magnitude() * std::sqrt(0.5f), 1e-3);
}

TEST_F(RigidbodyTest, SteadyForceAndGravityFollowTheStepSums) {
    const int n = 50;
    const float dt = kStep, a = 3;
    auto* pushed = Ball({0, 0, 0});
    auto* falling = Ball({10, 100, 0}, 5, true);
    for (int i = 0; i < n; ++i) {
        // A force lasts for one step, so it is added again before each frame. Twice a on mass 2
        // gives the acceleration a.
        pushed->AddForce({2 * a, 0, 0});  // mass 2
        Frame();
    }
    EXPECT_NEAR(pushed->velocity().x, a * n * dt, 1e-4);
    // The step sum is 3 * 0.0004 * 1275 = 1.53, whereas the continuous formula would give 1.5 and
    // fail the tolerance.
    EXPECT_NEAR(pushed->transform().position().x, a * dt * dt * n * (n + 1) / 2, 1e-4);
    const float g = Physics::gravity(world).y;
    EXPECT_FLOAT_EQ(g, -9.81f);
    EXPECT_NEAR(falling->velocity().y, g * n * dt, 1e-3);
    EXPECT_NEAR(falling->transform().position().y, 100 + g * dt * dt * n * (n + 1) / 2, 1e-3);

    Physics::SetGravity(world, {0, -1, 0});
    // Clears the speed gained so far, so that one step under the new gravity gives exactly -1 *
    // 0.02.
    falling->SetVelocity({});
    Frame();
    EXPECT_NEAR(falling->velocity().y, -dt, 1e-5);
}

TEST_F(RigidbodyTest, DragLosesItsFractionEachStep) {
    auto* rb = Ball({0, 0, 0});
    rb->SetDrag(2);
    rb->SetVelocity({10, 0, 0});
    world.Step(25, kStep);
    // Each step keeps 1 - 2 * 0.02 = 0.96 of the velocity, leaving about 3.60 after 25 steps.
    // Exponential decay would give 3.68 and miss the tolerance.
    EXPECT_NEAR(rb->velocity().x, 10 * std::pow(1 - 2 * kStep, 25.0f), 1e-3);
    rb->SetAngularDrag(5);
    rb->SetAngularVelocity({0, 4, 0});
    world.Step(10, kStep);
    EXPECT_NEAR(rb->angularVelocity().y, 4 * std::pow(1 - 5 * kStep, 10.0f), 1e-3);
}

TEST_F(RigidbodyTest, KinematicBodiesIgnoreForcesAndReachMovePosition) {
    auto* rb = Ball({0, 0, 0}, 1, true);
    rb->SetIsKinematic(true);
    rb->AddForce({100, 0, 0}, ForceMode::VelocityChange);
    world.Step(5, kStep);
    // Gravity is switched on as well, so staying at the origin shows that a kinematic body ignores
    // both it and the added force.
    EXPECT_EQ(rb->transform().position(), (Vector3{0, 0, 0}));
    rb->MovePosition({1, 2, 3});
    rb->MoveRotation(Quaternion::Euler(0, 90, 0));
    Frame();
    EXPECT_NEAR(Vector3::Distance(rb->transform().position(), {1, 2, 3}), 0, 1e-5);
    EXPECT_NEAR(rb->transform().eulerAngles().y, 90, 1e-3);
    // A simulated ball in its way is pushed.
    auto* ball = Ball({3, 2, 3});
    for (int i = 1; i <= 20; ++i) {
        // The spheres touch when their centres are 1 apart, so the pusher meets the ball at x = 2,
        // halfway through the loop, and has to shove it from there on.
        rb->MovePosition({1 + i * 0.1f, 2, 3});
        Frame();
    }
    EXPECT_GT(ball->transform().position().x, 3.05f);
}

TEST_F(RigidbodyTest, GameCodeTeleportsReachBulletAndPosesComeBack) {
    Floor();
    auto* rb = Ball({0, 5, 0}, 1, true);
    world.Step(10, kStep);
    EXPECT_LT(rb->transform().position().y, 5);
    // The floor is 40 wide and ends at x = 20, so nothing is below x = 30. If the simulation kept
    // its own old position, the ball would land on the floor instead.
    rb->transform().SetPosition({30, 5, 0});  // teleport, away from the floor
    rb->SetVelocity({});
    world.Step(200, kStep);
    Vector3 p = rb->transform().position();
    EXPECT_NEAR(p.x, 30, 1e-3);
    EXPECT_LT(p.y, -10);  // fell past where the floor would be
    // A ball dropped on the floor comes to rest on it.
    auto* resting = Ball({5, 2, 5}, 1, true);
    world.Step(150, kStep);
    // At rest the centre is one radius above the floor.
    EXPECT_NEAR(resting->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(resting->velocity().magnitude(), 0, 0.05f);
}

TEST_F(RigidbodyTest, ChildCollidersRideTheirBodyWithoutPushingIt) {
    Floor();
    auto* hull = Ball({0, 3, 0}, 4, true);
    // At 0.02 per step this drag removes the whole spin, 1 - 50 * 0.02 = 0, so the deck stays
    // level while the hull falls and lands.
    hull->SetAngularDrag(50);
    GameObject* deck = world.CreateGameObject("Deck", &hull->transform());
    deck->transform().SetLocalPosition({0, 0.4f, 0});  // overlaps the hull's own sphere
    // The deck has no body of its own and belongs to the hull's. Were the two overlapping shapes
    // to collide, they would push the body off its resting place, which the checks on p would
    // show.
    deck->AddComponent<BoxCollider>()->SetSize({2, 0.2f, 2});
    world.Step(100, kStep);
    Vector3 p = hull->transform().position();
    EXPECT_NEAR(p.x, 0, 0.05f);
    EXPECT_NEAR(p.y, 0.5f, 0.05f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->name(), "Deck");
    EXPECT_EQ(hit.rigidbody(), hull);
    // The deck's top is 0.4 + 0.1 = 0.5 above the hull's centre.
    EXPECT_NEAR(hit.point.y, p.y + 0.5f, 0.05f);
}

TEST_F(RigidbodyTest, CollisionEnterAndExitReachBothObjects) {
    Floor();
    auto* rb = Ball({0, 1.5f, 0}, 1, true);
    // The logs are attached before the first step, otherwise the landing would be missed.
    auto* ballLog = rb->gameObject().AddComponent<EventLog>();
    auto* floorLog = world.Find("Floor")->AddComponent<EventLog>();
    world.Step(60, kStep);
    // Take empties the log, so the later check sees only new events. A single entry also shows
    // that lasting contact does not report an enter again.
    EXPECT_EQ(ballLog->Take(), std::vector<std::string>{"hit Floor"});
    EXPECT_EQ(floorLog->Take(), std::vector<std::string>{"hit Ball"});
    rb->AddForce({0, 8, 0}, ForceMode::VelocityChange);
    // After 10 steps the ball is about 1.4 units up and still rising, so no second landing can add
    // an event.
    world.Step(10, kStep);
    EXPECT_EQ(ballLog->Take(), std::vector<std::string>{"part Floor"});
}

TEST_F(RigidbodyTest, SceneFilesCarryThePhysicsComponents) {
    // Has to come before the load, which looks up components by their type names.
    RegisterPhysicsTypes();
    const char* kScene = R"({"objects": [
      {"name": "Zone", "position": [0, 1, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 3, 4], "center": [0, 0.5, 0]}]},
      {"name": "Crate", "position": [5, 3, 0], "components": [
        {"type": "BoxCollider"},
        {"type": "Rigidbody", "mass": 3, "drag": 0.5, "useGravity": false, "isKinematic": false}]},
      {"name": "Player", "components": [
        {"type": "CharacterController", "height": 1.8, "radius": 0.4, "center": [0, 0.9, 0],
         "skinWidth": 0.05, "stepOffset": 0.25, "slopeLimit": 50}]},
      {"name": "Odd", "components": [
        {"type": "SphereCollider", "radius": -2},
        {"type": "CapsuleCollider", "direction": 7},
        {"type": "Rigidbody", "mass": -1},
        {"type": "MeshCollider", "vertices": [[0, 0, 0], [1, 0, 0]], "triangles": [0, 1, 5]}]}
    ]})";
    ScopedLogCapture log;
    world.LoadSceneNow(nlohmann::json::parse(kScene), "physics", -1);
    auto* zone = world.Find("Zone")->GetComponent<BoxCollider>();
    EXPECT_TRUE(zone->isTrigger());
    EXPECT_EQ(zone->size(), (Vector3{4, 3, 4}));
    auto* crate = world.Find("Crate")->GetComponent<Rigidbody>();
    EXPECT_FLOAT_EQ(crate->mass(), 3);
    EXPECT_FLOAT_EQ(crate->drag(), 0.5f);
    EXPECT_FALSE(crate->useGravity());
    auto* cc = world.Find("Player")->GetComponent<CharacterController>();
    EXPECT_FLOAT_EQ(cc->height(), 1.8f);
    EXPECT_FLOAT_EQ(cc->slopeLimit(), 50);
    EXPECT_EQ(cc->center(), (Vector3{0, 0.9f, 0}));
    EXPECT_EQ(ComponentRegistry::Get().FindFor(*cc)->name, "CharacterController");
    // Bad values: clear errors, usable components.
    EXPECT_GE(log->Count(LogLevel::Error), 3u);
    GameObject* odd = world.Find("Odd");
    // The values that cannot be used fall back: direction 7 to 1, mass -1 to 1, and a triangle
    // naming vertex 5 of 2 leaves the mesh without triangles.
    EXPECT_EQ(odd->GetComponent<CapsuleCollider>()->direction(), 1);
    EXPECT_FLOAT_EQ(odd->GetComponent<Rigidbody>()->mass(), 1);
    EXPECT_TRUE(odd->GetComponent<MeshCollider>()->triangles().empty());
    // Stepping shows that the world still runs with the repaired components in it.
    world.Step(3, kStep);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(world, {0, 5, 0}, {0, -1, 0}, hit, 10, Physics::AllLayers,
                                 QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider, zone);
    // The zone's top is 1 + 0.5 + 3 / 2 = 3. It is a trigger, so the ray finds it only because
    // Collide is passed.
    EXPECT_NEAR(hit.point.y, 3.0f, 1e-3);
}

}  // namespace
}  // namespace brisko::test
