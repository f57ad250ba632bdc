/*
 * Drives the obstacles of a course (bouncers, crumbling plates, carriers, swinging objects,
 * interaction zones and some small helpers) through a headless world and checks what a player
 * would see of them. A test builds objects, sets the components' fields by name as a scene would,
 * then advances the clock in fixed steps and looks at positions, child objects, animator
 * parameters or hint texts. Since a frame equals one physics step, durations turn into exact step
 * counts, and many checks sit just before and just after the moment something is due. Hooks shared
 * by the whole process, such as the status text and the network role, are put back after use. The
 * last test loads a complete scene instead of building one.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/AnimTypes.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorGraph.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioTypes.h"
#include "engine/camera/CameraTypes.h"
#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderers.h"
#include "engine/ui/Widgets.h"
#include "game/character/CharacterTypes.h"
#include "game/core/NetRole.h"
#include "game/core/StatusTextHook.h"
#include "game/course/BriskoBouncer.h"
#include "game/course/BriskoTimer.h"
#include "game/course/CheckPoint.h"
#include "game/course/CourseTypes.h"
#include "game/course/DestroyByTime.h"
#include "game/course/InteractableObject.h"
#include "game/course/InteractbleObject.h"
#include "game/course/Platform.h"
#include "game/course/PlatformDestroyer.h"
#include "game/course/PlatformSpawner.h"
#include "game/course/SimpleRandomMove.h"
#include "game/course/Transport.h"
#include "game/course/TransportPlatform.h"
#include "game/course/TransportRotate.h"
#include "game/ui/FrontEndTypes.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;
using namespace brisko::test;
using nlohmann::json;

namespace {

// At 0.02 s there are 50 steps to a second, so a 3 s journey is 150 steps. The step counts written
// out in the tests depend on this value.
constexpr double kStep = 0.02;  // one physics step per frame

void RegisterTypesOnce() {
    // A static local is initialised once per process, so the types are registered by the first
    // caller and later worlds skip the work.
    static const bool done = [] {
        RegisterPhysicsTypes();
        RegisterAudioTypes();
        RegisterAnimTypes();
        RegisterUiTypes();
        RegisterRenderTypes();
        RegisterInputTypes();
        RegisterCharacterTypes();
        RegisterCourseTypes();
        RegisterCameraTypes();
        RegisterFrontEndTypes();
        return true;
    }();
    (void)done;
}

/// The character world with scene-style field setting (paths and templates) and helpers
/// for the obstacles.
struct ObstacleWorld : CharacterWorld {
    ObstacleWorld() { RegisterTypesOnce(); }

    // Object references are given as names or paths, so the tests create the named objects before
    // they call this.
    void Set(Component& c, json fields) { ApplyFields(c, std::move(fields)); }

    /// An empty object at a world position.
    GameObject* Object(const std::string& name, Vector3 at, Transform* parent = nullptr) {
        GameObject* go = w.CreateGameObject(name, parent);
        // The position is set after the parent and in world space, so a child's coordinates are
        // not relative to its parent: the sensor put at y 10.25 under a plate at 9.75 really is at
        // 10.25.
        go->transform().SetPosition(at);
        return go;
    }
    BoxCollider* Trigger(GameObject* go, Vector3 size) {
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(true);
        return box;
    }
    /// A capsule that raises trigger events but has no motor; stays where it is put.
    GameObject* Dummy(const std::string& name, Vector3 at, const std::string& tag = "Player") {
        // The default tag is the one the zones react to. Pass another tag to get a visitor that
        // they should ignore.
        GameObject* go = Object(name, at);
        go->tag = tag;
        auto* mover = go->AddComponent<CharacterController>();
        mover->SetHeight(1.8f);
        mover->SetRadius(0.35f);
        return go;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Frame(kStep);
    }
    /// Runs frames of one physics step until the world clock reaches t.
    void RunUntil(double t) {
        // The 1e-9 keeps rounding in the summed clock from costing an extra step when t is a whole
        // number of steps away. The guard ends the loop after 100000 steps if the clock never gets
        // there. A time already past runs no frame.
        for (int guard = 0; w.time().time + 1e-9 < t && guard < 100000; ++guard) w.Frame(kStep);
    }
    double now() { return w.time().time; }
};

// Builds a graph with one parameter and a single state without transitions, so the parameter keeps
// what the component under test wrote to it. The extra pair of braces around each entry makes a
// JSON list holding one object.
std::shared_ptr<const AnimatorGraph> Graph(const char* param, const char* type) {
    return AnimatorGraph::FromJson(
        json{{"parameters", {{{"name", param}, {"type", type}}}}, {"states", {{{"name", "Idle"}, {"length", 1}}}}});
}

/// A status text kept as the screens keep it: a default line, then a line per hint.
struct StatusLines {
    std::string text = "default";
    StatusLines() {
        StatusTextHook::addText = [this](const std::string& t) { text += "\n" + t; };
        StatusTextHook::removeText = [this](const std::string& t) {
            const std::string line = "\n" + t;
            // The search includes the line break, so the default line stays and no blank line is
            // left: "default\nclose F" without "close F" is "default" again. The loop takes out
            // repeated copies too.
            for (size_t at; (at = text.find(line)) != std::string::npos;) text.erase(at, line.size());
        };
    }
    ~StatusLines() {
        // Without this reset the hooks would point to a destroyed object in the next test.
        StatusTextHook::addText = nullptr;
        StatusTextHook::removeText = nullptr;
    }
};

float Yaw(Transform& t) { return t.eulerAngles().y; }

}  // namespace

// --- Bouncer --------------------------------------------------------------------------

TEST(BriskoBouncer, ThrowsThePlayerToItsHeightAlongItsUpAndPausesTheProbe) {
    struct Case {
        const char* name;
        float tiltZ;  // degrees about +z: up leans toward -x
    };
    const Case cases[] = {{"upright", 0}, {"tilted 20 degrees", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObstacleWorld t;
        t.AddFloor();
        t.AddPlayer({0, 0, 0});
        t.Settle();
        ASSERT_TRUE(t.probe->IsGrounded());

        // The volume is 0.5 high around y 0.25, so it starts at the floor and a standing player is
        // inside it from the first step.
        GameObject* pad = t.Object("Bouncer", {0, 0.25f, 0});
        pad->transform().SetRotation(Quaternion::Euler(0, 0, c.tiltZ));
        t.Trigger(pad, {2, 0.5f, 2});
        auto* animator = pad->AddComponent<Animator>();
        animator->SetGraph(Graph("Jump", "Bool"));
        auto* bouncer = pad->AddComponent<BriskoBouncer>();
        // The animator is found by the name of the object that carries it, here the pad itself.
        t.Set(*bouncer, {{"_animator", "Bouncer"}, {"_jumper", "bounce"}, {"_soundTemplate", "BounceSound"}});

        t.w.Frame(kStep);  // enters at this step
        EXPECT_TRUE(animator->GetBool("Jump"));
        EXPECT_TRUE(t.motor->isJump());
        EXPECT_FALSE(t.probe->IsGrounded()) << "the probe is paused while still on the floor";

        ASSERT_EQ(pad->transform().childCount(), 1u);
        auto* sound = pad->transform().GetChild(0)->gameObject().GetComponent<AudioSource>();
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(sound->clip());
        EXPECT_EQ(sound->clip()->name(), "bounce");
        EXPECT_TRUE(sound->isPlaying());

        float top = -1e9f;
        Vector3 atTop;
        // 150 steps are 3 s, long enough to pass the highest point; the loop keeps the place where
        // the feet were highest.
        for (int i = 0; i < 150; ++i) {
            t.w.Frame(kStep);
            if (t.feet().y > top) {
                top = t.feet().y;
                atTop = t.feet();
            }
        }
        // The rise of a throw of 15 straight up, leaned by the tilt.
        const float rad = c.tiltZ * 0.017453292f;
        // Height goes with the square of the upward speed, and a tilt leaves cos(tilt) of that
        // speed. Upright gives 15; at 20 degrees the cosine is 0.94, so the rise is 15 * 0.883,
        // about 13.2.
        EXPECT_NEAR(top, 15.0f * std::cos(rad) * std::cos(rad), 0.5f);
        if (c.tiltZ == 0) {
            EXPECT_NEAR(atTop.x, 0.0f, 0.01f);
        } else {
            EXPECT_LT(atTop.x, -2.0f) << "thrown along the bouncer's up, which leans to -x";
        }
        EXPECT_FALSE(animator->GetBool("Jump")) << "leaving the volume clears Jump";
    }
}

TEST(BriskoBouncer, AnythingElseSetsJumpButIsNotThrownAndMakesNoSound) {
    ObstacleWorld t;
    t.AddFloor();
    t.AddPlayer({0, 0, 0});
    // The same character under another tag, so the tag alone makes the difference to the throw in
    // the test above.
    t.player->tag = "Untagged";
    t.Settle();
    GameObject* pad = t.Object("Bouncer", {0, 0.25f, 0});
    t.Trigger(pad, {2, 0.5f, 2});
    auto* animator = pad->AddComponent<Animator>();
    animator->SetGraph(Graph("Jump", "Bool"));
    auto* bouncer = pad->AddComponent<BriskoBouncer>();
    t.Set(*bouncer, {{"_animator", "Bouncer"}, {"_jumper", "bounce"}, {"_soundTemplate", "BounceSound"}});
    // 0.6 s of standing in the volume, so a throw that came late would show as well.
    t.Steps(30);
    EXPECT_TRUE(animator->GetBool("Jump"));
    EXPECT_FALSE(t.motor->isJump());
    EXPECT_NEAR(t.feet().y, 0.0f, 0.05f);
    // With no sound copy made there is nothing to clear away either, which is why the despawn flag
    // below has to stay false.
    EXPECT_EQ(pad->transform().childCount(), 0u);
    EXPECT_FALSE(bouncer->isDespawning());
}

TEST(BriskoBouncer, SoundCopiesGoOneEveryTwoSecondsFromTheFirstBounce) {
    ObstacleWorld t;
    GameObject* pad = t.Object("Bouncer", {0, 0, 0});
    t.Trigger(pad, {2, 2, 2});
    auto* bouncer = pad->AddComponent<BriskoBouncer>();
    // No animator is set and the visitor has no motor, so this also shows that a bounce needs
    // neither to make its sound.
    t.Set(*bouncer, {{"_jumper", "bounce"}, {"_soundTemplate", "BounceSound"}});
    GameObject* dummy = t.Dummy("Visitor", {10, 0, 0});

    // Three visits within one second.
    const double begin = t.now();
    // A visit takes 25 steps, or 0.5 s, so the entries come 0, 0.5 and 1 s after the first. The
    // loop ends about 1.5 s in, before the first copy is due to go.
    for (int visit = 0; visit < 3; ++visit) {
        dummy->transform().SetPosition({0, 0, 0});
        t.Steps(5);
        dummy->transform().SetPosition({10, 0, 0});
        t.Steps(20);
    }
    ASSERT_EQ(pad->transform().childCount(), 3u);
    EXPECT_TRUE(bouncer->isDespawning());

    const double first = begin + kStep;  // the step in which the first visit entered
    const struct {
        double at;
        size_t left;
    } checks[] = {{1.95, 3}, {2.05, 2}, {3.95, 2}, {4.05, 1}, {5.95, 1}, {6.05, 0}};
    // The copies go 2, 4 and 6 s after the first entry, not 2 s after their own bounce, which
    // would be 2, 2.5 and 3 s. One queue is worked off at a steady pace. The checks lie 0.05 s, or
    // two and a half steps, to either side of each removal.
    for (auto& c : checks) {
        t.RunUntil(first + c.at);
        EXPECT_EQ(pad->transform().childCount(), c.left) << "at " << c.at << " s";
    }
    EXPECT_FALSE(bouncer->isDespawning());
}

TEST(BriskoBouncer, SwitchingItOffRemovesQueuedSoundsAndABounceAfterwardsStartsAfresh) {
    ObstacleWorld t;
    GameObject* pad = t.Object("Bouncer", {0, 0, 0});
    t.Trigger(pad, {2, 2, 2});
    auto* bouncer = pad->AddComponent<BriskoBouncer>();
    t.Set(*bouncer, {{"_jumper", "bounce"}, {"_soundTemplate", "BounceSound"}});
    GameObject* dummy = t.Dummy("Visitor", {10, 0, 0});
    // A visit is 6 steps, 0.12 s, so two of them fit well inside the 2 s before the first copy
    // would go by itself. Whatever disappears below is due to the switching off.
    auto visit = [&] {
        dummy->transform().SetPosition({0, 0, 0});
        t.Steps(3);
        dummy->transform().SetPosition({10, 0, 0});
        t.Steps(3);
    };
    visit();
    visit();
    ASSERT_EQ(pad->transform().childCount(), 2u);

    bouncer->SetEnabled(false);
    // The copies are counted after one more frame, not straight after the switch.
    t.Steps(1);
    EXPECT_EQ(pad->transform().childCount(), 0u);
    EXPECT_FALSE(bouncer->isDespawning());
    EXPECT_EQ(bouncer->queuedSounds(), 0u);

    bouncer->SetEnabled(true);
    visit();
    EXPECT_EQ(pad->transform().childCount(), 1u);
    EXPECT_TRUE(bouncer->isDespawning());
    // The entry lies a few steps back by now, so 2.1 s more is safely past the 2 s of a new queue.
    // A queue left stuck by the switching off would keep the copy.
    t.RunUntil(t.now() + 2.1);
    EXPECT_EQ(pad->transform().childCount(), 0u);
    EXPECT_FALSE(bouncer->isDespawning());
}

// --- Crumbling platform and ground ----------------------------------------------------------

TEST(PlatformDestroyer, ThePlatformGoesOnceItsTimeIsUpAndTheCharacterFalls) {
    ObstacleWorld t;
    t.AddFloor();
    GameObject* plate = t.Object("Crumbly", {0, 9.75f, 0});
    plate->AddComponent<BoxCollider>()->SetSize({4, 0.5f, 4});
    auto* animator = plate->AddComponent<Animator>();
    animator->SetGraph(Graph("Step", "Trigger"));
    // The plate's top is at y 10 and the sensor spans 10 to 10.5, so it touches a character
    // standing on the plate. As a child of the plate, the sensor goes when the plate goes.
    GameObject* sensor = t.Object("Sensor", {0, 10.25f, 0}, &plate->transform());
    t.Trigger(sensor, {4, 0.5f, 4});
    auto* crumble = sensor->AddComponent<PlatformDestroyer>();
    t.Set(*crumble, {{"_animator", "Crumbly"}, {"_platform", "Crumbly"}});
    // A Ref turns false once its object is destroyed, while the plain pointer would dangle. After
    // the wait, the plate may be reached through this alone.
    Ref<GameObject> plateRef(plate);

    t.AddPlayer({0, 10, 0});
    t.w.Frame(kStep);
    const double stepped = t.now();
    ASSERT_TRUE(crumble->isNeedDestroy());
    EXPECT_TRUE(animator->GetBool("Step"));
    // Cleared by hand, so that a second Step trigger would be noticed below.
    animator->ResetTrigger("Step");

    // A second step on it a second later neither restarts the crumble nor delays it.
    t.RunUntil(stepped + 1.0);
    // Calls the same method directly instead of walking the character off and on. If it restarted
    // the wait, the plate would last until 4 s and the check at 3.05 s would fail.
    crumble->DestroyPlatform();
    EXPECT_FALSE(animator->GetBool("Step"));

    t.RunUntil(stepped + 2.95);
    ASSERT_TRUE(plateRef);
    EXPECT_NEAR(t.feet().y, 10.0f, 0.05f);
    t.RunUntil(stepped + 3.05);
    EXPECT_FALSE(plateRef);
    t.RunUntil(stepped + 3.5);
    // The floor is at y 0, so falling below 8 within about half a second means that nothing caught
    // the character on the way.
    EXPECT_LT(t.feet().y, 8.0f) << "nothing holds the character any more";
}

TEST(Platform, DisableGroundLetsTheCharacterFallThrough) {
    ObstacleWorld t;
    t.AddFloor();
    GameObject* plate = t.Object("Plate", {0, 9.75f, 0});
    auto* ground = plate->AddComponent<BoxCollider>();
    ground->SetSize({4, 0.5f, 4});
    auto* platform = plate->AddComponent<Platform>();
    t.Set(*platform, {{"_ground", "Plate"}});
    t.AddPlayer({0, 10, 0});
    t.Settle();
    EXPECT_NEAR(t.feet().y, 10.0f, 0.05f);
    // The character does not move or jump first: taking away the collider under a resting
    // character has to be enough to make it fall.
    platform->DisableGround();
    EXPECT_FALSE(ground->enabled());
    t.Run(0.5);
    EXPECT_LT(t.feet().y, 8.0f);
}

// --- Carriers ------------------------------------------------------------------------------

TEST(Transport, TheCarrierTakesThePlayerAlongAndLetsGoWhenItLeaves) {
    ObstacleWorld t;
    t.AddFloor();
    GameObject* lift = t.Object("Lift", {0, 9.75f, 0});
    lift->AddComponent<BoxCollider>()->SetSize({4, 0.5f, 4});
    // The zone spans y 10 to 11.5, just above the lift's surface, and is a child of the lift so
    // that it travels with its passengers.
    GameObject* zone = t.Object("Zone", {0, 10.75f, 0}, &lift->transform());
    t.Trigger(zone, {4, 1.5f, 4});
    t.Set(*zone->AddComponent<Transport>(), {{"_parent", "Lift"}});
    // The two ends stand apart from the lift. As its children they would move along with it and
    // the far end would never be reached.
    t.Object("Start", {0, 9.75f, 0});
    t.Object("End", {6, 9.75f, 0});
    auto* mover = lift->AddComponent<TransportPlatform>();
    t.Set(*mover, {{"_p0", "Start"}, {"_p1", "End"}, {"_time", 3}, {"_timePause", 0.5}});

    t.AddPlayer({0, 10, 0});
    // With a height of 1.8 and its centre at 10.9, the crate's lower end is at 10, so it is inside
    // the zone like the player and differs from it by the tag.
    GameObject* crate = t.Dummy("Crate", {1, 10.9f, 1}, "Untagged");
    t.Steps(2);
    EXPECT_EQ(t.player->transform().parent(), &lift->transform());
    EXPECT_EQ(crate->transform().parent(), nullptr) << "only the player rides";

    // 0.5 s of rest and 3 s of travel are over after about 3.5 s, so the lift has arrived when
    // this ends.
    t.Run(4.0);  // rest, then the whole way to the far end
    EXPECT_NEAR(lift->transform().position().x, 6.0f, 1e-4f);
    EXPECT_NEAR(t.feet().x, 6.0f, 0.05f);
    EXPECT_NEAR(t.feet().y, 10.0f, 0.05f);

    t.motor->SetAxisMove({0, 1});  // walk off toward +z
    t.Run(1.0);
    t.motor->SetAxisMove({});
    EXPECT_EQ(t.player->transform().parent(), nullptr);
    // Taken once the player has no parent, so a later change of x would mean that the lift still
    // drags it.
    const float leftAt = t.feet().x;
    t.Run(3.0);  // the lift goes back without it
    EXPECT_LT(lift->transform().position().x, 5.0f);
    EXPECT_NEAR(t.feet().x, leftAt, 0.01f);
}

TEST(Transport, LeavingOneCarrierAfterBoardingTheNextKeepsTheNext) {
    ObstacleWorld t;
    GameObject* a = t.Object("A", {0, 0, 0});
    GameObject* b = t.Object("B", {3, 0, 0});
    // The zones reach from -2 to 2 and from 1 to 5 on x, so they overlap between 1 and 2, as two
    // carriers passing close by would.
    GameObject* zoneA = t.Object("ZoneA", {0, 0, 0});
    t.Trigger(zoneA, {4, 3, 4});
    t.Set(*zoneA->AddComponent<Transport>(), {{"_parent", "A"}});
    GameObject* zoneB = t.Object("ZoneB", {3, 0, 0});
    t.Trigger(zoneB, {4, 3, 4});
    t.Set(*zoneB->AddComponent<Transport>(), {{"_parent", "B"}});
    GameObject* dummy = t.Dummy("Player", {0, 0, 0});

    const struct {
        float x;
        GameObject* parent;
    } path[] = {{-1, a}, {1.5f, b}, {4, b}, {10, nullptr}};
    for (auto& p : path) {
        dummy->transform().SetPosition({p.x, 0, 0});
        t.Steps(2);
        EXPECT_EQ(dummy->transform().parent(), p.parent ? &p.parent->transform() : nullptr) << "at x " << p.x;
        // B stands at x 3, so a visitor at 1.5 has the local x -1.5 under it; the world position
        // is what has to stay the same.
        EXPECT_NEAR(dummy->transform().position().x, p.x, 1e-4f) << "parenting keeps the place";
    }
}

// --- Travelling platform and swinging object -----------------------------------------------

/// Lengths of the runs of equal x at the two ends, and of the moves between them.
struct Timeline {
    std::vector<int> rests;   // steps spent at an end after arriving there
    std::vector<int> travels; // steps from leaving an end to arriving at the other
};

// Compares floats exactly, which works because the platform is set onto its end points and does
// not move at all while resting. A rest still running when the steps are used up is not recorded,
// so the caller must allow extra steps.
Timeline Record(ObstacleWorld& t, Transform& platform, float x0, float x1, int steps) {
    Timeline out;
    float last = platform.position().x;
    int same = 0, moving = 0;
    for (int i = 0; i < steps; ++i) {
        t.w.Frame(kStep);
        const float x = platform.position().x;
        if (x == last) {
            ++same;
        } else {
            // A rest is stored when the platform leaves an end. The step of arrival is not part of
            // it, as x still changed in that step.
            if (same > 0 && (last == x0 || last == x1)) out.rests.push_back(same);
            // The travel count starts anew after a rest. An end passed without any rest would let
            // the count run on into the next journey, so the one step of rest at a pause of 0
            // matters here.
            if (same > 0) moving = 0;
            same = 0;
            ++moving;
            if (x == x0 || x == x1) out.travels.push_back(moving);
        }
        last = x;
    }
    return out;
}

TEST(TransportPlatform, RestsAtEachEndForItsPauseAndTravelsInItsTime) {
    struct Case {
        float pause;
        int minRest, maxRest;  // physics steps
    };
    // A pause of 0.5 s is 25 steps and may take one more, as the clock is summed from rounded
    // steps. Even a pause of 0 costs the one step in which the platform turns round.
    const Case cases[] = {{0.0f, 1, 1}, {0.5f, 25, 26}, {1.0f, 50, 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        ObstacleWorld t;
        t.Object("P0", {0, 5, 0});
        t.Object("P1", {6, 5, 0});
        // Starts away from the line between the ends, so the first step must place it exactly at
        // P0 and not travel there.
        GameObject* go = t.Object("Mover", {3, 9, 3});
        auto* mover = go->AddComponent<TransportPlatform>();
        t.Set(*mover, {{"_p0", "P0"}, {"_p1", "P1"}, {"_time", 3}, {"_timePause", c.pause}});

        t.w.Frame(kStep);  // the first step finds it at the start, going back: rest, then forward
        EXPECT_EQ(go->transform().position(), (Vector3{0, 5, 0}));
        EXPECT_TRUE(mover->isPause());
        EXPECT_TRUE(mover->isForward());

        // A rest and a journey take at most 51 + 151 = 202 steps, so three of each need 606; the
        // 690 steps run here leave room.
        Timeline line = Record(t, go->transform(), 0, 6, 3 * (150 + 60) + 60);
        ASSERT_GE(line.rests.size(), 3u);
        ASSERT_GE(line.travels.size(), 3u);
        for (int r : line.rests) {
            EXPECT_GE(r, c.minRest);
            EXPECT_LE(r, c.maxRest);
        }
        for (int s : line.travels) {
            EXPECT_GE(s, 150);
            EXPECT_LE(s, 151);
        }
    }
}

TEST(TransportPlatform, HalfwayInHalfItsTimeAndSpawnPointsMarkItsPlace) {
    ObstacleWorld t;
    t.Object("P0", {0, 5, 0});
    t.Object("P1", {6, 5, 12});
    GameObject* go = t.Object("Mover", {0, 5, 0});
    auto* mover = go->AddComponent<TransportPlatform>();
    t.Set(*mover, {{"_p0", "P0"}, {"_p1", "P1"}, {"_time", 3}, {"_timePause", 0}});
    // The 75 steps are 1.5 s of the 3 s journey. One step moves 0.04 on x and 0.08 on z, so the
    // tolerances below allow being one step off.
    t.Steps(2 + 75);  // arrive and rest one step, then half the way
    const Vector3 p = go->transform().position();
    EXPECT_NEAR(p.x, 3.0f, 0.05f);
    EXPECT_NEAR(p.z, 6.0f, 0.1f);

    // A travel time of zero jumps between the ends instead of dividing by it.
    GameObject* jumper = t.Object("Jumper", {0, 5, 0});
    t.Set(*jumper->AddComponent<TransportPlatform>(), {{"_p0", "P0"}, {"_p1", "P1"}, {"_time", 0}, {"_timePause", 0}});
    std::vector<Vector3> seen;
    for (int i = 0; i < 8; ++i) {
        t.w.Frame(kStep);
        seen.push_back(jumper->transform().position());
    }
    for (const Vector3& q : seen)
        EXPECT_TRUE(q == (Vector3{0, 5, 0}) || q == (Vector3{6, 5, 12})) << q.x << " " << q.y << " " << q.z;
    // Staying at the start would pass the loop above, so the far end must have been seen as well.
    EXPECT_NE(std::find(seen.begin(), seen.end(), Vector3{6, 5, 12}), seen.end());

    go->transform().SetPosition({1, 2, 3});
    // Makes two marker objects, named after the mover with (0) and (1), both at the place where
    // the mover is now. Moving it off its path first shows that the place is not taken from P0 or
    // P1.
    mover->SpawnPoints();
    GameObject* a = t.w.Find("Mover (0)");
    GameObject* b = t.w.Find("Mover (1)");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(b->transform().position(), (Vector3{1, 2, 3}));
}

TEST(ServerMovers, StayStillOnAClientThatIsNotTheServerAndWithoutEnds) {
    ObstacleWorld t;
    t.Object("P0", {0, 0, 0});
    t.Object("P1", {6, 0, 0});
    GameObject* platform = t.Object("Platform", {2, 0, 0});
    t.Set(*platform->AddComponent<TransportPlatform>(), {{"_p0", "P0"}, {"_p1", "P1"}, {"_timePause", 0}});
    GameObject* swing = t.Object("Swing", {0, 0, 0});
    t.Set(*swing->AddComponent<TransportRotate>(), {{"_angle1", {0, 90, 0}}, {"_time", 1}, {"_timePause", 0}});

    // Set before the first frame, so the movers already find the client role when they start. They
    // answer by switching themselves off, and for that reason new objects are made for the offline
    // part below.
    NetRole::clientOnly = [] { return true; };
    t.Steps(30);
    // The hook is global; left in place it would also stop the movers of later tests.
    NetRole::clientOnly = nullptr;
    EXPECT_EQ(platform->transform().position(), (Vector3{2, 0, 0}));
    EXPECT_FALSE(platform->GetComponent<TransportPlatform>()->enabled());
    EXPECT_FLOAT_EQ(Yaw(swing->transform()), 0.0f);
    EXPECT_FALSE(swing->GetComponent<TransportRotate>()->enabled());

    // Offline the same set-up moves; a platform without ends says so and stays put.
    ScopedLogCapture log;
    GameObject* lonely = t.Object("Lonely", {1, 1, 1});
    lonely->AddComponent<TransportPlatform>();
    GameObject* swing2 = t.Object("Swing2", {0, 0, 0});
    t.Set(*swing2->AddComponent<TransportRotate>(), {{"_angle1", {0, 90, 0}}, {"_time", 1}, {"_timePause", 0}});
    t.Steps(30);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "needs both end points"));
    EXPECT_EQ(lonely->transform().position(), (Vector3{1, 1, 1}));
    // 30 steps are 0.6 s of a 1 s swing of 90 degrees, less the first steps at the start, so about
    // 50 degrees are expected.
    EXPECT_GT(Yaw(swing2->transform()), 30.0f);
}

TEST(TransportRotate, SwingsThereAndBackWithRestsAtTheEnds) {
    ObstacleWorld t;
    GameObject* go = t.Object("Swing", {0, 0, 0});
    t.Set(*go->AddComponent<TransportRotate>(),
          {{"_angle0", {0, 0, 0}}, {"_angle1", {0, 90, 0}}, {"_time", 1}, {"_timePause", 0.5}});
    // Step 1 finds it at the start and rests 25-26 steps; then 50 steps out to 90. Each
    // rest may take one step more, so later checks allow two steps of turn (3.6 degrees).
    const struct {
        int step;
        // A swing of 90 degrees in 50 steps turns 1.8 degrees a step. The entry 27 + 25 is the
        // start step, a rest of 26 and 25 steps of turning: 45 degrees.
        float yaw;
    } checks[] = {{1, 0}, {20, 0}, {27 + 25, 45}, {27 + 50, 90}, {27 + 50 + 20, 90}, {27 + 50 + 27 + 25, 45}, {
        27 + 50 + 27 + 50, 0}};
    int done = 0;
    for (auto& c : checks) {
        // The table counts steps from the beginning, so just the difference is run and the entries
        // must be in rising order.
        t.Steps(c.step - done);
        done = c.step;
        // DeltaAngle compares round the circle: a yaw of 359 is 1 degree from 0, not 359.
        EXPECT_NEAR(Mathf::DeltaAngle(Yaw(go->transform()), c.yaw), 0.0f, 4.0f) << "at step " << c.step;
    }
}

TEST(TransportRotate, WithoutReturnTurnsAWholeCircleHoldsAndTurnsAgain) {
    ObstacleWorld t;
    GameObject* go = t.Object("Wheel", {0, 0, 0});
    auto* wheel = go->AddComponent<TransportRotate>();
    t.Set(*wheel, {{"_angle0", {0, 0, 0}}, {"_angle1", {0, 360, 0}}, {"_time", 2}, {"_timePause", 1},
                   {"_needReturn", false}});
    std::vector<float> yaw;
    for (int i = 0; i < 300; ++i) {
        t.w.Frame(kStep);
        yaw.push_back(Yaw(go->transform()));
    }
    // A quarter, a half and three quarters of the circle at a quarter, a half and three
    // quarters of the time: the blend goes the long way round, not back to 0.
    EXPECT_NEAR(Mathf::DeltaAngle(yaw[24], 90), 0.0f, 0.5f);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw[49], 180), 0.0f, 0.5f);
    EXPECT_NEAR(Mathf::DeltaAngle(yaw[74], 270), 0.0f, 0.5f);
    // At the end of the circle it holds for the pause (50-51 steps), then starts over.
    EXPECT_TRUE(wheel->isPause() || yaw[99] < 1.0f || yaw[99] > 359.0f);
    for (int i = 100; i < 148; ++i) EXPECT_NEAR(Mathf::DeltaAngle(yaw[i], 0), 0.0f, 0.01f) << "step " << i + 1;
    // 100 steps of turning, up to 51 of rest and 25 more make step 176, which is entry 175. The
    // tolerance of 4 degrees covers a rest one step shorter.
    EXPECT_NEAR(Mathf::DeltaAngle(yaw[151 + 24], 90), 0.0f, 4.0f) << "a quarter into the second circle";
}

// --- Wanderer, self-removal, grid, timer ---------------------------------------------------

TEST(SimpleRandomMove, WandersNearTheOriginAtTheLevelHeight) {
    struct Case {
        const char* name;
        bool levelConfig;
        float expectHeight;
    };
    const Case cases[] = {{"the level config's player height", true, 12.0f},
                          {"no level config: the height it was put at", false, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObstacleWorld t;
        // The level config exists before the drone's first frame, so the drone can find it when it
        // starts.
        if (c.levelConfig) {
            auto* config = t.w.CreateGameObject("Level")->AddComponent<LevelConfig>();
            t.Set(*config, {{"START_PLAYER_YPOS", 12}});
        }
        GameObject* go = t.Object("Drone", {0, 5, 0});
        auto* drone = go->AddComponent<SimpleRandomMove>();
        int retargets = 0;
        Vector3 target{};
        for (int i = 0; i < 600; ++i) {  // 10 s at 60 frames a second
            t.Frame();
            // The first frame chooses the first target and is not counted as a change. With a new
            // target every 3 s, the changes come at about 3, 6 and 9 s of the 10.
            if (i > 0 && drone->nextposition != target) ++retargets;
            target = drone->nextposition;
            const Vector3 p = go->transform().position();
            ASSERT_LE(std::hypot(p.x, p.z), SimpleRandomMove::kRange + 1e-3f);
            EXPECT_FLOAT_EQ(target.y, c.expectHeight);
            // The height is eased as well, so it is checked from 3 s on, once it has had time to
            // settle.
            if (i >= 180) {
                EXPECT_NEAR(p.y, c.expectHeight, 0.01f);
            }
        }
        EXPECT_EQ(retargets, 3) << "a new target every 3 seconds";
        const Vector3 p = go->transform().position();
        // The last target is about a second old here, so the drone is near it but need not have
        // arrived.
        EXPECT_LT((p - target).magnitude(), 4.0f) << "eases toward the target";
    }
}

TEST(DestroyByTime, TheObjectGoesAfterItsTime) {
    for (float lifetime : {0.0f, 1.5f}) {
        SCOPED_TRACE(lifetime);
        ObstacleWorld t;
        GameObject* go = t.Object("Spark", {0, 0, 0});
        t.Set(*go->AddComponent<DestroyByTime>(), {{"_time", lifetime}});
        Ref<GameObject> ref(go);
        const double born = t.now();
        // With a lifetime of 0 the moment before the end lies in the past, so there is nothing to
        // check; the object just has to be gone within 0.05 s.
        if (lifetime > 0) {
            t.RunUntil(born + lifetime - 0.05);
            EXPECT_TRUE(ref);
        }
        t.RunUntil(born + lifetime + 0.05);
        EXPECT_FALSE(ref);
    }
}

TEST(PlatformSpawner, MakesTheNumberedGridInLayerRowColumnOrder) {
    ObstacleWorld t;
    auto* spawner = t.w.CreateGameObject("Spawner")->AddComponent<PlatformSpawner>();
    t.Set(*spawner, {{"_platformTemplate", "ObstaclePlatform"}});
    t.w.Frame(kStep);
    // No floor is added in this test, so the box colliders found belong to the platforms, one to
    // each.
    EXPECT_EQ(t.w.FindObjectsOfType<BoxCollider>().size(), static_cast<size_t>(PlatformSpawner::kCount));
    // The number is layer * 1600 + row * 40 + column, and the place is x = -20 + row, y = 10 *
    // (layer + 1), z = -20 + column. The last one is 2 * 1600 + 39 * 40 + 39 = 4799, at (19, 30,
    // 19).
    const struct {
        const char* name;
        Vector3 at;
    } checks[] = {{"platform 0", {-20, 10, -20}},   {"platform 1", {-20, 10, -19}},
                  {"platform 40", {-19, 10, -20}},  {"platform 1600", {-20, 20, -20}},
                  {"platform 4799", {19, 30, 19}}};
    for (auto& c : checks) {
        GameObject* go = t.w.Find(c.name);
        ASSERT_NE(go, nullptr) << c.name;
        EXPECT_EQ(go->transform().position(), c.at) << c.name;
    }
    EXPECT_EQ(t.w.Find("platform 4800"), nullptr);

    ScopedLogCapture log;
    t.w.CreateGameObject("Empty")->AddComponent<PlatformSpawner>();
    t.w.Frame(kStep);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "has no platform template"));
}

TEST(BriskoTimer, ShowsTheSecondsSinceTheSceneLoadedInShortestForm) {
    EXPECT_EQ(BriskoTimer::FormatSeconds(0.1f), "0.1");
    EXPECT_EQ(BriskoTimer::FormatSeconds(12.0f), "12");
    EXPECT_EQ(BriskoTimer::FormatSeconds(1.25f), "1.25");

    ObstacleWorld t;
    GameObject* label = t.w.CreateGameObject("Label");
    auto* text = label->AddComponent<Text>();
    auto* timer = label->AddComponent<BriskoTimer>();
    // The sound template serves as the player template because its AudioSource can be counted at
    // the end.
    t.Set(*timer, {{"_text0", "Label"}, {"_playerTemplate", "BounceSound"}});
    const struct {
        double dt;
        const char* shows;
    } frames[] = {{0.25, "0.25"}, {0.25, "0.5"}, {0.3125, "0.8125"}, {0.125, "0.9375"}};
    for (auto& f : frames) {
        t.w.Frame(f.dt);
        EXPECT_EQ(text->text, f.shows);
    }
    EXPECT_EQ(t.w.FindObjectsOfType<AudioSource>().size(), 1u) << "one copy of the player template";
}

// --- Interaction zones ---------------------------------------------------------------------

TEST(InteractableObject, ShowsItsHintInsideAndItsKeySwitchesIdleAndActive) {
    StatusLines status;
    ObstacleWorld t;
    // Fetched before the first step so that the zone and the test work with the same keyboard.
    InputSystem& input = InputSystem::Ensure(t.w);
    GameObject* zoneGo = t.Object("Ladder", {0, 0, 0});
    t.Trigger(zoneGo, {3, 3, 3});
    auto* zone = zoneGo->AddComponent<InteractableObject>();
    t.Set(*zone, {{"_interactableType", 1}});
    int interactions = 0, exits = 0;
    zone->OnInteraction.AddListener([&] { ++interactions; });
    zone->OnExit.AddListener([&] { ++exits; });
    GameObject* dummy = t.Dummy("Visitor", {10, 0, 0});
    GameObject* crate = t.Dummy("Crate", {-10, 0, 0}, "Untagged");
    // Lets the zone start, so that its texts are ready, while both visitors are still outside.
    t.Steps(1);

    const std::string idle = "Активировать <b><color=red>E</color></b>";
    const std::string active = "Отпустить <b><color=red>E</color></b>";
    EXPECT_EQ(zone->curentText(), idle);
    EXPECT_EQ(zone->InteractableType(), InteractableObjectType::cannon);

    // Called without an argument, this acts like the zone's own key. It has to be ignored here, or
    // a hint would appear that no exit would remove.
    zone->Interact();  // nobody inside: nothing to switch, no hint left behind
    EXPECT_EQ(interactions, 0);
    EXPECT_EQ(status.text, "default");

    crate->transform().SetPosition({0, 0, 0});
    t.Steps(2);
    EXPECT_EQ(status.text, "default") << "only the player gets the hint";

    dummy->transform().SetPosition({0, 0, 0});
    t.Steps(2);
    EXPECT_EQ(status.text, "default\n" + idle);

    // Another key must change nothing even with the player inside.
    zone->Interact("Q");
    EXPECT_EQ(interactions, 0);
    EXPECT_FALSE(zone->isActive());

    zone->Interact();
    EXPECT_EQ(interactions, 1);
    EXPECT_TRUE(zone->isActive());
    // The old hint is replaced and not joined by the new one: the whole text is compared, so a
    // leftover line would fail.
    EXPECT_EQ(status.text, "default\n" + active);

    input.keyboard().Press("e");  // the zone's key on the keyboard
    // The zone reads the key during a frame, so the press has to last for one. The count going
    // from 1 to 2 shows that one press gives one interaction.
    t.Steps(1);
    input.keyboard().Release("e");
    t.Steps(1);
    EXPECT_EQ(interactions, 2);
    EXPECT_FALSE(zone->isActive());
    EXPECT_EQ(status.text, "default\n" + idle);

    // Switched to active first, so that walking out has a state to reset as well as a hint to
    // remove.
    zone->Interact();
    ASSERT_TRUE(zone->isActive());
    dummy->transform().SetPosition({10, 0, 0});
    t.Steps(2);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(zone->isActive());
    EXPECT_EQ(zone->curentText(), idle);
    EXPECT_EQ(status.text, "default");
}

TEST(InteractableObject, SwitchedOffWithThePlayerInsideItTakesItsHintAlong) {
    StatusLines status;
    ObstacleWorld t;
    GameObject* zoneGo = t.Object("Hatch", {0, 0, 0});
    t.Trigger(zoneGo, {3, 3, 3});
    auto* zone = zoneGo->AddComponent<InteractableObject>();
    // The word keyCode in either text is replaced by the zone's key, so "close keyCode" is shown
    // as "close F".
    t.Set(*zone, {{"_key", "F"}, {"_interactableText", "open keyCode"}, {"_activeText", "close keyCode"}});
    t.Dummy("Visitor", {0, 0, 0});
    t.Steps(2);
    zone->Interact("F");
    EXPECT_EQ(status.text, "default\nclose F");
    // No frame runs between this and the checks: the clean-up has to happen in the call itself,
    // since a switched-off zone cannot wait for the player to walk out.
    zoneGo->SetActive(false);
    EXPECT_EQ(status.text, "default");
    EXPECT_FALSE(zone->isActive());
}

namespace {

/// A prop whose interaction takes its time and then marks itself done.
class TimedProp : public InteractbleObject {
public:
    // Set after the wait, so it stays false if the routine is stopped before its time is up.
    bool done = false;

protected:
    Routine Interaction(float timetointeraction) override {
        co_await Wait::Seconds(timetointeraction);
        done = true;
    }
};

}  // namespace

TEST(InteractbleObject, AnInteractionRunsAsARoutineThatSwitchingOffStops) {
    ObstacleWorld t;
    auto* base = t.w.CreateGameObject("Prop")->AddComponent<InteractbleObject>();
    t.Steps(1);
    // The base class does not wait for the 5 s it is given: its routine is running right after the
    // call and has ended two steps later.
    base->DoSomeThing(5.0f);
    EXPECT_EQ(t.w.RoutineCount(), 1u);
    t.Steps(2);
    EXPECT_EQ(t.w.RoutineCount(), 0u) << "the base interaction lasts one frame";

    auto* prop = t.w.CreateGameObject("Revolver")->AddComponent<TimedProp>();
    t.Steps(1);
    prop->DoSomeThing(0.5f);
    t.RunUntil(t.now() + 0.6);
    EXPECT_TRUE(prop->done);

    prop->done = false;
    prop->DoSomeThing(0.5f);
    t.Steps(5);
    // Off and on again without a frame between them, so the switching off itself must drop the
    // routine. Waiting 1 s, twice what it needed, shows that switching on does not resume it.
    prop->SetEnabled(false);
    prop->SetEnabled(true);
    t.RunUntil(t.now() + 1.0);
    EXPECT_FALSE(prop->done) << "switching the prop off abandoned its interaction";
}

// --- The example scene ----------------------------------------------------------------------

TEST(ObstacleScene, LoadsCleanlyAndItsPiecesWork) {
    // This test uses a plain World, so the types have to be registered here, before the scene that
    // names them is loaded.
    RegisterTypesOnce();
    ScopedLogCapture log;
    World w;
    w.LoadSceneNow("obstacle-test");
    for (int i = 0; i < 90; ++i) w.Frame(kStep);  // settle, the carrier starts its rest
    // Anything in the captured log counts as a failure, so the scene has to load and run without a
    // message there.
    for (auto& e : log->Entries()) ADD_FAILURE() << ToString(e.level) << ": " << e.text;

    auto* motor = RobloxController::Instance.get();
    ASSERT_NE(motor, nullptr);
    Transform& player = motor->transform();
    EXPECT_NEAR(player.position().y, 0.9f, 0.1f) << "standing on the ground";

    GameObject* drone = w.Find("Drone");
    ASSERT_NE(drone, nullptr);
    EXPECT_FLOAT_EQ(drone->GetComponent<SimpleRandomMove>()->const_height, 4.0f) << "the level's height";
    EXPECT_NE(w.FindByPath("Canvas/Timer")->GetComponent<Text>()->text, "0");

    // Onto the bouncer: thrown about 6 up, with a bounce sound under the pad.
    motor->ReturnToCheckPoint({0, 0.3f + kFeet + 0.05f, 5});
    float top = 0;
    for (int i = 0; i < 100; ++i) {
        w.Frame(kStep);
        top = std::max(top, player.position().y - kFeet);
    }
    EXPECT_NEAR(top, 0.3f + 6.0f, 0.5f);
    // 100 steps are 2 s and the bounce comes in the first of them at the earliest, so its sound
    // copy has not yet reached the 2 s after which it goes.
    EXPECT_EQ(w.Find("Bouncer")->transform().childCount(), 1u);

    // Into the lever's zone: the hint shows; the E key switches the slab's ground off.
    motor->ReturnToCheckPoint({-6, kFeet + 0.05f, 8});
    for (int i = 0; i < 30; ++i) w.Frame(kStep);
    Text* status = w.FindByPath("Canvas/Status")->GetComponent<Text>();
    // Searches for the first word alone, as the label holds other lines and the markup of the key.
    EXPECT_NE(status->text.find("Активировать"), std::string::npos) << status->text;
    InputSystem::Ensure(w).keyboard().Press("e");
    w.Frame(kStep);
    InputSystem::Ensure(w).keyboard().Release("e");
    w.Frame(kStep);
    // The whole chain from the scene file is covered here: the key reaches the lever's zone, and
    // its interaction event switches off the collider of another object.
    EXPECT_FALSE(w.Find("Switchable")->GetComponent<BoxCollider>()->enabled());
    EXPECT_NE(status->text.find("Отпустить"), std::string::npos) << status->text;
}
