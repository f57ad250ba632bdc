/*
 * Steps a small world by hand and checks which trigger enter and exit events colliders raise. A
 * test builds boxes and a mover, attaches an EventLog to the side it wants to hear, advances
 * frames and compares the text that Take returns. Take also empties the log, so an expectation
 * covers just what happened since the previous one. Attach the log before the action under test,
 * or its events go unrecorded.
 */
#include "PhysicsFixture.h"

namespace brisko::test {
namespace {

using Events = std::vector<std::string>;

class TriggerTest : public PhysicsFixture {
protected:
    EventLog* Watch(Component* c) { return c->gameObject().AddComponent<EventLog>(); }
    void Frame() { world.Step(1, kStep); }
};

TEST_F(TriggerTest, OnePassGivesOneEnterAndOneExitOnBothSides) {
    Floor();
    auto* zone = Box("Zone", {5, 1, 0}, {2, 2, 2}, true);
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    auto* zoneLog = Watch(zone);
    auto* playerLog = Watch(cc);
    // Moves 0.1 a frame for 100 frames, so x goes from 0 to about 10. The zone is 2 wide around x
    // = 5 and spans 4 to 6, so the mover overlaps it for many frames, yet one enter and one exit
    // are expected.
    for (int i = 0; i < 100; ++i) {
        cc->Move({0.1f, 0, 0});
        cc->Move({0, -0.2f, 0});
        Frame();
    }
    EXPECT_GT(Feet(cc).x, 9);  // walked through: the trigger does not block
    EXPECT_EQ(zoneLog->Take(), (Events{"enter Player", "exit Player"}));
    EXPECT_EQ(playerLog->Take(), (Events{"enter Zone", "exit Zone"}));
}

TEST_F(TriggerTest, DisableLeavesAtOnceAndReenableInsideEntersAgain) {
    Floor();
    auto* zone = Box("Zone", {0, 1, 0}, {4, 3, 4}, true);
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    auto* log = Watch(zone);
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Player"});
    cc->SetEnabled(false);
    // No frame runs between the disable and this check, so the exit has to be delivered inside
    // SetEnabled. Enabling again differs: its enter is expected after the next step.
    EXPECT_EQ(log->Take(), Events{"exit Player"});
    world.Step(3, kStep);
    EXPECT_TRUE(log->Take().empty());
    cc->SetEnabled(true);
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Player"});
    // Deactivating the trigger's own object leaves too, from the mover's side.
    auto* playerLog = Watch(cc);
    zone->gameObject().SetActive(false);
    // This log was attached after the mover had entered, so it holds the exit alone.
    EXPECT_EQ(playerLog->Take(), Events{"exit Zone"});
}

TEST_F(TriggerTest, CheckpointReturnEntersTheCheckpointsTrigger) {
    Floor();
    auto* far = Box("Far", {20, 1, 0}, {4, 3, 4}, true);
    auto* checkpoint = Box("Checkpoint", {0, 1, 0}, {4, 3, 4}, true);
    auto* cc = Character({20, 0.5f, 0});
    Settle(cc);
    auto* farLog = Watch(far);
    auto* cpLog = Watch(checkpoint);
    Frame();
    EXPECT_EQ(farLog->Take(), Events{"enter Player"});
    for (int round = 0; round < 2; ++round) {  // from elsewhere, then from inside the checkpoint itself
        cc->SetEnabled(false);
        // The position changes while the mover is disabled. In round 0 the disable leaves Far; in
        // round 1 it leaves the checkpoint, so re-enabling on the same spot must count as a new
        // enter.
        cc->transform().SetPosition({0, 0.2f, 0});
        cc->SetEnabled(true);
        Frame();
        EXPECT_EQ(cpLog->Take(), round == 0 ? Events{"enter Player"} : (Events{"exit Player", "enter Player"}));
    }
    // Far's log is read once after both rounds, which also shows that round 1 raised nothing
    // there.
    EXPECT_EQ(farLog->Take(), Events{"exit Player"});
}

TEST_F(TriggerTest, TeleportIntoTheVolumeEnters) {
    Floor();
    auto* zone = Box("Zone", {10, 1, 10}, {3, 3, 3}, true);
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    auto* log = Watch(zone);
    Frame();
    cc->transform().SetPosition({10, 0.1f, 10});
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Player"});
}

TEST_F(TriggerTest, DeepInsideAVolumeTheSizeOfTheSeaCounts) {
    // The box spans y from -200 to 0. A mover at y = -60 is far from each face, so the overlap
    // test must treat the box as solid, not as a shell. Moving up by 80 puts it at y = 20, above
    // the surface.
    auto* sea = Box("Sea", {0, -100, 0}, {4000, 200, 4000}, true);
    Floor(-150);
    auto* log = Watch(sea);
    auto* cc = Character({1200, -60, -900});
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Player"});
    cc->Move({0, 80, 0});  // out through the surface
    Frame();
    EXPECT_EQ(log->Take(), Events{"exit Player"});
}

TEST_F(TriggerTest, OnlyMoversAndBodiesRaiseEventsAndADisabledMoverNothing) {
    auto* zone = Box("Zone", {0, 0, 0}, {6, 6, 6}, true);
    auto* log = Watch(zone);
    // A copy of another player's character: its mover stays disabled.
    auto* copy = Character({0, 0, 0}, "Copy");
    copy->SetEnabled(false);
    // A plain collider without a body.
    Box("Crate", {1, 0, 0}, {1, 1, 1});
    world.Step(5, kStep);
    EXPECT_TRUE(log->Take().empty());

    // A kinematic body moved into the volume, and a falling one.
    auto* lift = Box("Lift", {10, 0, 0}, {1, 1, 1});
    lift->gameObject().AddComponent<Rigidbody>()->SetIsKinematic(true);
    auto* ball = world.CreateGameObject("Ball");
    ball->transform().SetPosition({0, 2, 0});
    ball->AddComponent<SphereCollider>()->SetRadius(0.3f);
    ball->AddComponent<Rigidbody>();
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Ball"});
    // The zone reaches from -3 to 3 on each axis, so x = 10 was outside and x = 2 is inside. The
    // ball is still within it, so no second event for the ball may appear.
    lift->gameObject().GetComponent<Rigidbody>()->MovePosition({2, 0, 0});
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Lift"});
}

TEST_F(TriggerTest, DestroyedColliderLeavesItsTriggers) {
    Floor();
    auto* zone = Box("Zone", {0, 1, 0}, {4, 3, 4}, true);
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    auto* log = Watch(zone);
    Frame();
    EXPECT_EQ(log->Take(), Events{"enter Player"});
    world.Destroy(&cc->gameObject());
    Frame();  // the destroy happens at the end of this frame
    EXPECT_EQ(log->Take(), Events{"exit Player"});
    world.Step(2, kStep);
    EXPECT_TRUE(log->Take().empty());
    EXPECT_EQ(PhysicsWorld::Of(world).triggerPairCount(), 0u);
}

TEST_F(TriggerTest, CallbacksThatDisableOtherCollidersAreSafe) {
    // Entering one zone switches off the mover: the second zone it entered in the same step
    // sees no enter, the first sees the exit.
    Floor();
    auto* a = Box("A", {0, 1, 0}, {4, 3, 4}, true);
    auto* b = Box("B", {0, 1, 1}, {4, 3, 4}, true);
    auto* cc = Character({0, 0.5f, 0});
    Settle(cc);
    // Switches off its target from inside the enter callback, while the step is still delivering
    // events. Both zones contain the mover, so whichever is served first cancels the other's
    // enter.
    struct Stopper : Component {
        Collider* target = nullptr;
        void OnTriggerEnter(Collider& other) override {
            if (&other == target) other.SetEnabled(false);
        }
    };
    a->gameObject().AddComponent<Stopper>()->target = cc;
    b->gameObject().AddComponent<Stopper>()->target = cc;
    auto* la = Watch(a);
    auto* lb = Watch(b);
    Frame();
    auto ea = la->Take(), eb = lb->Take();
    // Whichever zone came first got enter and exit; the other got nothing.
    EXPECT_EQ(ea.size() + eb.size(), 2u);
    // The log was added to each object after its Stopper, yet it must still read enter before
    // exit.
    EXPECT_TRUE((ea == Events{"enter Player", "exit Player"} && eb.empty()) ||
                (eb == Events{"enter Player", "exit Player"} && ea.empty()));
    EXPECT_EQ(PhysicsWorld::Of(world).triggerPairCount(), 0u);
}

}  // namespace
}  // namespace brisko::test
