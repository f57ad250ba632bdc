/*
 * Steps a World by hand with Frame and checks which hook each component gets and when, what a
 * deferred destroy takes with it, and how queries, transforms and component storage follow
 * changes. The probe components write "id:hook" lines into a vector owned by the test, and the
 * tests compare that log with the exact order expected. A world's teardown still calls hooks, so
 * the vector has to be declared before the world. Probe::sink is shared by the whole process, so a
 * test that sets it must put it back to null before its vector goes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "engine/core/ComponentPool.h"
#include "engine/core/Engine.h"

using namespace brisko;

namespace {

/// Records every hook it gets, with the frame number.
class Probe : public Component {
public:
    // Null until the test sets it after AddComponent, so an active object's Awake and OnEnable go
    // to sink, or nowhere if that is null too.
    std::vector<std::string>* log = nullptr;
    // While empty it is logged as "S". That is also the id Spawner gives its probe later, so the
    // probe's lines look alike before and after the assignment.
    std::string id;
    int updates = 0, fixedUpdates = 0, lateUpdates = 0;

    static inline std::vector<std::string>* sink = nullptr;  // for probes made by others
    // The probe's own log wins over sink. With neither set the hook is dropped, but the counters
    // below still grow, so a test can count calls without a log.
    void Rec(const char* hook) {
        if (auto* l = log ? log : sink) l->push_back((id.empty() ? std::string("S") : id) + ":" + hook);
    }
    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void Start() override { Rec("Start"); }
    void FixedUpdate() override {
        ++fixedUpdates;
        Rec("FixedUpdate");
    }
    void Update() override {
        ++updates;
        Rec("Update");
    }
    void LateUpdate() override {
        ++lateUpdates;
        Rec("LateUpdate");
    }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override { Rec("OnDestroy"); }
};

/// Spawns a Probe during its Update in a chosen frame.
class Spawner : public Component {
public:
    // Only handed on to the spawned probe; the spawner logs nothing itself.
    std::vector<std::string>* log = nullptr;
    // Compared with Time::frameCount(), which reads 1 during a new world's first Frame, so 2 means
    // the second call.
    uint64_t spawnFrame = 2;
    Probe* spawned = nullptr;
    void Update() override {
        // The test of spawned limits each Spawner to one probe.
        if (Time::frameCount() == spawnFrame && !spawned) {
            auto* go = world().CreateGameObject("spawned");
            // Awake and OnEnable run inside this call, before log and id can be set, so a test
            // that wants to see them must set Probe::sink first.
            spawned = go->AddComponent<Probe>();
            spawned->log = log;
            spawned->id = "S";
        }
    }
};

/// Leaves its Update at once and its LateUpdate after two; records what it still gets.
class Leaver : public Component {
public:
    // Has to be set before the first Frame: the hooks write through it with no null check.
    std::vector<std::string>* log = nullptr;
    int lateUpdates = 0;
    void Update() override {
        log->push_back("L:Update");
        // Called while the Update pass is still running, so the world has to cope with a component
        // that drops out halfway through.
        LeaveUpdate();
    }
    void LateUpdate() override {
        log->push_back("L:LateUpdate");
        // The line is logged before the count is tested, so the log gets exactly two LateUpdate
        // lines: the second call still records itself and then leaves.
        if (++lateUpdates == 2) LeaveLateUpdate();
    }
};

}  // namespace

// Uneven frame and step lengths show that FixedUpdate follows accumulated time while Update and
// LateUpdate run once a frame.
TEST(Lifecycle, HookOrderAndCountsWithUnevenFrameTimes) {
    std::vector<std::string> log;  // outlives the world, whose teardown still logs
    World w;
    auto* go = w.CreateGameObject("a");
    // AddComponent runs Awake and OnEnable at once; fields set after them are fine for a probe.
    auto* p = go->AddComponent<Probe>();
    p->log = &log;
    p->id = "A";
    EXPECT_TRUE(log.empty()) << "hooks before log was set are not recorded";
    log.clear();

    // 0.03 s frames with a 0.02 s step: steps at 0.02, 0.04, 0.06, 0.08, 0.10, 0.12 ...
    const double dt = 0.03;
    // The frames end at 0.03, 0.06, 0.09 and 0.12, by which 1, 3, 4 and 6 steps are due in total,
    // so single frames get 1, 2, 1 and 2. Frames two and four end right on a step, so rounding
    // must not push that step into the next frame.
    std::vector<int> stepsPerFrame;
    int before = 0;
    for (int f = 0; f < 4; ++f) {
        w.Frame(dt);
        // fixedUpdates is a running total; taking off the previous total leaves this frame's
        // steps.
        stepsPerFrame.push_back(p->fixedUpdates - before);
        before = p->fixedUpdates;
    }
    EXPECT_EQ(stepsPerFrame, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(p->updates, 4);
    EXPECT_EQ(p->lateUpdates, 4);
    // Start comes before the first FixedUpdate and Update; Update before LateUpdate.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "A:Start");
    EXPECT_EQ(log[1], "A:FixedUpdate");
    EXPECT_EQ(log[2], "A:Update");
    EXPECT_EQ(log[3], "A:LateUpdate");
    EXPECT_NEAR(w.time().time, 0.12, 1e-9);
}

TEST(Lifecycle, AwakeAndEnableOrderOnAddAndActivation) {
    std::vector<std::string> log;  // outlives the world, whose teardown still logs
    World w;
    auto* go = w.CreateGameObject("a");
    // Must come before AddComponent, which would otherwise run Awake and OnEnable at once and
    // leave nothing to observe on activation.
    go->SetActive(false);
    auto* p = go->AddComponent<Probe>();
    p->log = &log;
    p->id = "A";
    EXPECT_TRUE(log.empty()) << "an inactive object wakes nothing";
    go->SetActive(true);
    // The postponed Awake runs on the first activation. Had it run inside AddComponent it would
    // have found no log and would be missing here.
    EXPECT_EQ(log, (std::vector<std::string>{"A:Awake", "A:OnEnable"}));
    go->SetActive(false);
    go->SetActive(true);
    // Turning the object off and on repeats only the enable pair, never Awake. Start is still
    // absent because it waits for a frame.
    EXPECT_EQ(log, (std::vector<std::string>{"A:Awake", "A:OnEnable", "A:OnDisable", "A:OnEnable"}));
    w.Frame(1.0 / 60);
    // Index 4 is the first line after the four activation hooks.
    EXPECT_EQ(log[4], "A:Start");
    // Start runs once however often the component is re-enabled.
    p->SetEnabled(false);
    p->SetEnabled(true);
    w.Frame(1.0 / 60);
    EXPECT_EQ(std::count(log.begin(), log.end(), "A:Start"), 1);
}

// The child is never switched off itself; it loses and regains its hooks only through its parent.
TEST(Lifecycle, ParentDeactivationReachesChildren) {
    std::vector<std::string> log;  // outlives the world, whose teardown still logs
    World w;
    auto* parent = w.CreateGameObject("parent");
    auto* child = w.CreateGameObject("child", &parent->transform());
    auto* p = child->AddComponent<Probe>();
    p->log = &log;
    p->id = "C";
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // activeSelf is the object's own flag and ignores the parents; activeInHierarchy also needs
    // every ancestor to be active.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(p->isActiveAndEnabled());
    w.Frame(1.0 / 60);
    EXPECT_EQ(p->updates, 0);
    parent->SetActive(true);
    w.Frame(1.0 / 60);
    EXPECT_EQ(p->updates, 1);
    // Start comes after the second OnEnable, so the frame run while the parent was off started
    // nothing. The first frame ends at 0.017 s, before the step at 0.02, and the second at 0.033,
    // which gives the single FixedUpdate.
    EXPECT_EQ(log, (std::vector<std::string>{"C:OnDisable", "C:OnEnable", "C:Start", "C:FixedUpdate", "C:Update",
                                             "C:LateUpdate"}));
}

TEST(Lifecycle, ComponentActivatedDuringUpdateStartsNextFrame) {
    std::vector<std::string> log;  // outlives the world, whose teardown still logs
    World w;
    auto* s = w.CreateGameObject("spawner")->AddComponent<Spawner>();
    s->log = &log;
    // Catches the two hooks the new probe gets before Spawner can hand it a log.
    Probe::sink = &log;
    s->spawnFrame = 2;
    w.Frame(1.0 / 60);
    w.Frame(1.0 / 60);
    ASSERT_NE(s->spawned, nullptr);
    // Created in frame 2's Update: woken at once, but no Start or Update in that frame.
    EXPECT_EQ(log, (std::vector<std::string>{"S:Awake", "S:OnEnable"}));
    EXPECT_EQ(s->spawned->updates, 0);
    EXPECT_EQ(s->spawned->lateUpdates, 0);
    w.Frame(1.0 / 60);
    // The two wake-up lines hold indexes 0 and 1, so Start must be the very next hook, ahead of
    // any FixedUpdate or Update.
    EXPECT_EQ(log[2], "S:Start");
    EXPECT_EQ(s->spawned->updates, 1);
    // The log is a local of this test; left in place, the pointer would dangle and later probes
    // without a log would write through it.
    Probe::sink = nullptr;
}

TEST(Lifecycle, AComponentThatLeavesItsHooksIsNotVisitedAgainAndTheRestKeepTheirOrder) {
    std::vector<std::string> log;  // outlives the world, whose teardown still logs
    World w;
    auto* go = w.CreateGameObject("a");
    auto* a = go->AddComponent<Probe>();
    auto* leaver = go->AddComponent<Leaver>();
    auto* b = go->AddComponent<Probe>();
    // All three share one log, so it shows the order between components as well as within each.
    a->log = b->log = leaver->log = &log;
    a->id = "A";
    b->id = "B";
    auto frames = [&](int n) {
        // A frame exactly one fixed step long gives each frame the same set of lines, so the
        // expected log can be built by repetition.
        for (int i = 0; i < n; ++i) w.Frame(w.time().fixedDeltaTime);  // one step a frame
    };
    // This frame holds the Start calls, the leaver's only Update and the first of its two
    // LateUpdates. Clearing the log afterwards leaves one leaver line still to come.
    frames(1);
    log.clear();
    frames(3);
    // Leaving in the middle of a pass does not cost the one after it its call.
    const std::vector<std::string> late = {"A:FixedUpdate", "B:FixedUpdate", "A:Update", "B:Update", "A:LateUpdate", "B:LateUpdate"};
    // The first of the three frames has the leaver's second and last LateUpdate, between A and B
    // as they were added. The other two frames are plain copies of late.
    std::vector<std::string> expected = {"A:FixedUpdate", "B:FixedUpdate", "A:Update", "B:Update",
                                         "A:LateUpdate",  "L:LateUpdate",  "B:LateUpdate"};
    expected.insert(expected.end(), late.begin(), late.end());
    expected.insert(expected.end(), late.begin(), late.end());
    EXPECT_EQ(log, expected);
    // Off and on again, it still has no hook; the others are called as before.
    leaver->SetEnabled(false);
    leaver->SetEnabled(true);
    a->SetEnabled(false);
    a->SetEnabled(true);
    log.clear();
    frames(1);
    // Re-enabling A puts it behind B in each pass, so the order follows the latest enabling and
    // not the order of adding.
    EXPECT_EQ(log, (std::vector<std::string>{"B:FixedUpdate", "A:FixedUpdate", "B:Update", "A:Update", "B:LateUpdate", "A:LateUpdate"}));
}

// Destroy only marks an object. It and its children live through the next Frame and are torn down
// at its end, after which a Ref reads as null.
TEST(Lifecycle, DeferredDestroyAndRefs) {
    std::vector<std::string> log;  // outlives the world, whose teardown still logs
    World w;
    auto* go = w.CreateGameObject("victim");
    auto* child = w.CreateGameObject("child", &go->transform());
    auto* p = go->AddComponent<Probe>();
    p->log = &log;
    p->id = "V";
    auto* pc = child->AddComponent<Probe>();
    pc->log = &log;
    pc->id = "W";
    // A Ref can be asked after its target is gone, which a raw pointer cannot, so the checks after
    // the destroying frame go through these.
    Ref<Probe> ref(p), childRef(pc);
    Ref<GameObject> goRef(go);
    w.Frame(1.0 / 60);
    log.clear();

    w.Destroy(go);
    w.Destroy(go);  // twice is harmless
    EXPECT_TRUE(ref) << "the object lives until the end of the frame";
    // Still a valid use of the raw pointer, because no frame has run since the Destroy call.
    EXPECT_TRUE(go->IsDestroying());
    w.Frame(1.0 / 60);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef) << "children go with their parent";
    EXPECT_FALSE(goRef);
    EXPECT_EQ(ref.get(), nullptr);
    // The frame still ran its Update, then disable and destroy, children included.
    EXPECT_EQ(log, (std::vector<std::string>{"V:FixedUpdate", "W:FixedUpdate", "V:Update", "W:Update", "V:LateUpdate",
                                             "W:LateUpdate", "V:OnDisable", "W:OnDisable", "V:OnDestroy",
                                             "W:OnDestroy"}));
    // A search must not find the dead probes either, neither the parent's nor the child's.
    EXPECT_EQ(w.FindObjectOfType<Probe>(), nullptr);
    w.Frame(1.0 / 60);  // nothing dangles
}

// Destroying a component leaves its object alone, and a delayed destroy counts world time, not
// calls.
TEST(Lifecycle, DelayedDestroyAndComponentDestroy) {
    World w;
    auto* go = w.CreateGameObject("a");
    Ref<GameObject> goRef(go);
    Ref<Probe> p(go->AddComponent<Probe>());
    w.Destroy(p.get());
    // Five frames of 0.1 s reach the delay. The first one removes the probe, three more bring the
    // time to 0.4 with the object still there, and the fifth ends it.
    w.Destroy(go, 0.5f);
    w.Frame(0.1);
    EXPECT_FALSE(p);
    EXPECT_TRUE(goRef);
    // The raw pointer is still good here, since the object has 0.4 s left.
    EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
    for (int i = 0; i < 3; ++i) w.Frame(0.1);
    EXPECT_TRUE(goRef);
    w.Frame(0.1);
    EXPECT_FALSE(goRef);
}

TEST(Lifecycle, DontDestroyOnLoadSurvivesSceneLoad) {
    World w;
    auto* keep = w.CreateGameObject("keep");
    auto* drop = w.CreateGameObject("drop");
    Ref<GameObject> keepRef(keep), dropRef(drop);
    w.DontDestroyOnLoad(keep);
    // The load takes effect inside the call, so the checks below need no Frame. The scene data is
    // one object that has only a name.
    w.LoadSceneNow(nlohmann::json{{"objects", nlohmann::json::array({{{"name", "fresh"}}})}}, "next", 1);
    EXPECT_TRUE(keepRef);
    EXPECT_FALSE(dropRef);
    EXPECT_NE(w.Find("fresh"), nullptr);
    EXPECT_EQ(w.activeScene().name(), "next");
    EXPECT_EQ(w.activeScene().buildIndex(), 1);
}

// The same tree is queried twice, first with everything active and then with the middle object
// off, to show what includeInactive changes.
TEST(Lifecycle, GetComponentQueries) {
    World w;
    auto* root = w.CreateGameObject("root");
    auto* mid = w.CreateGameObject("mid", &root->transform());
    auto* leaf = w.CreateGameObject("leaf", &mid->transform());
    auto* p = leaf->AddComponent<Probe>();
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), p);
    EXPECT_EQ(leaf->GetComponentInParent<Transform>(), &leaf->transform());
    // The upward search starts at the component's own object, so a probe finds itself before any
    // ancestor.
    EXPECT_EQ(p->GetComponentInParent<Probe>(), p);
    mid->SetActive(false);
    // Only mid was switched off, but leaf is inactive through it, so the default search skips the
    // probe.
    EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Probe>(true), p);
    EXPECT_TRUE(w.FindObjectsOfType<Probe>().empty());
    EXPECT_EQ(w.FindObjectsOfType<Probe>(true).size(), 1u);
    // Transform::Find takes a path below the transform, without its own name, while FindByPath
    // begins with the root's name. Both still reach leaf although mid is inactive.
    EXPECT_EQ(&root->transform().Find("mid/leaf")->gameObject(), leaf);
    EXPECT_EQ(w.FindByPath("root/mid/leaf"), leaf);
}

namespace {
// The latest to wake takes over Instance. On destroy it is cleared only if it still points at the
// one going away, so an old holder cannot wipe out its successor.
struct Newest : Component {
    static inline Ref<Newest> Instance;
    void Awake() override { PublishNewest(Instance, this); }
    void OnDestroy() override { ClearIfSelf(Instance, this); }
};
// The first to wake keeps Instance, and a later one gives way by removing itself.
struct Single : Component {
    static inline Ref<Single> Instance;
    void Awake() override { PublishOrRemoveSelf(Instance, this); }
    void OnDestroy() override { ClearIfSelf(Instance, this); }
};
}  // namespace

TEST(Lifecycle, SingletonPolicies) {
    World w;
    auto* a = w.CreateGameObject("a")->AddComponent<Newest>();
    auto* b = w.CreateGameObject("b")->AddComponent<Newest>();
    EXPECT_EQ(Newest::Instance.get(), b);
    // By now Instance points at b, so a's OnDestroy must leave it alone.
    w.Destroy(&a->gameObject());
    w.Frame(1.0 / 60);
    EXPECT_EQ(Newest::Instance.get(), b) << "an older one going away keeps the newest";

    auto* s1 = w.CreateGameObject("s1")->AddComponent<Single>();
    auto* s2go = w.CreateGameObject("s2");
    // A Ref to the whole object, not the component, shows that the duplicate takes its GameObject
    // with it.
    Ref<GameObject> s2(s2go);
    s2go->AddComponent<Single>();
    // The removal needs a frame to be carried out, like any other destroy.
    w.Frame(1.0 / 60);
    EXPECT_EQ(Single::Instance.get(), s1);
    EXPECT_FALSE(s2) << "the duplicate removed itself";
}

TEST(Transform, HierarchyAndEulerConvention) {
    World w;
    auto* parent = w.CreateGameObject("p");
    auto* child = w.CreateGameObject("c", &parent->transform());
    parent->transform().SetPosition({1, 2, 3});
    parent->transform().SetEulerAngles({0, 90, 0});
    child->transform().SetLocalPosition({0, 0, 1});
    // The local offset (0, 0, 1) becomes (1, 0, 0) under the yaw, and adding the parent's (1, 2,
    // 3) gives (2, 2, 3).
    Vector3 wp = child->transform().position();
    // A yaw of 90 turns +z into +x.
    EXPECT_NEAR(wp.x, 2, 1e-5);
    EXPECT_NEAR(wp.y, 2, 1e-5);
    EXPECT_NEAR(wp.z, 3, 1e-5);
    // By default a change of parent keeps the world pose, so the position stays and the parent's
    // yaw of 90 becomes the child's own.
    child->transform().SetParent(nullptr);
    EXPECT_NEAR(child->transform().position().x, 2, 1e-5);
    EXPECT_NEAR(child->transform().eulerAngles().y, 90, 1e-3);
    // With false the local values are kept instead. They were (2, 2, 3) while there was no parent,
    // so local x is still 2 and the world pose moves.
    child->transform().SetParent(&parent->transform(), false);
    EXPECT_NEAR(child->transform().localPosition().x, 2, 1e-5);
    // A parent cannot go under its own child.
    ScopedLogCapture cap;
    // Refused with a logged error, because a loop in the hierarchy would have no root; the old
    // parent, here none, stays.
    parent->transform().SetParent(&child->transform());
    EXPECT_EQ(parent->transform().parent(), nullptr);
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "descendant"));
}

TEST(Lifecycle, AChildMarkedToDetachOutlivesItsDestroyedParent) {
    World w;
    GameObject* carrier = w.CreateGameObject("Carrier");
    carrier->transform().SetPosition({0, 5, 10});
    GameObject* rider = w.CreateGameObject("Rider", &carrier->transform());
    rider->transform().SetLocalPosition({1, 1, 0});
    // Applies to this object alone. Cargo needs no flag, as it hangs below the rider and goes
    // where the rider goes.
    rider->detachOnParentDestroy = true;
    GameObject* cargo = w.CreateGameObject("Cargo", &rider->transform());
    GameObject* crate = w.CreateGameObject("Crate", &carrier->transform());
    Ref<GameObject> riderRef(rider), cargoRef(cargo), crateRef(crate);
    w.Destroy(carrier);
    w.Frame(1.0 / 60);
    ASSERT_TRUE(riderRef) << "the rider steps off first";
    EXPECT_TRUE(cargoRef) << "and keeps its own children";
    EXPECT_FALSE(crateRef) << "other children go with the carrier";
    EXPECT_EQ(rider->transform().parent(), nullptr);
    // The world position survives the detaching: carrier (0, 5, 10) plus local (1, 1, 0).
    EXPECT_EQ(rider->transform().position(), (Vector3{1, 6, 10}));
}

// Each step asks again after one change, so an answer kept from an earlier query would show up as
// a wrong count.
TEST(Lifecycle, FindObjectsOfTypeFollowsEveryChange) {
    struct Marker : Component {};
    World w;
    GameObject* a = w.CreateGameObject("A");
    GameObject* b = w.CreateGameObject("B");
    auto* ma = a->AddComponent<Marker>();
    EXPECT_EQ(w.FindObjectsOfType<Marker>().size(), 1u);
    auto* mb = b->AddComponent<Marker>();
    EXPECT_EQ(w.FindObjectsOfType<Marker>().size(), 2u) << "an added component";
    ma->SetEnabled(false);
    EXPECT_EQ(w.FindObjectsOfType<Marker>(), std::vector<Marker*>{mb}) << "a disabled component";
    EXPECT_EQ(w.FindObjectsOfType<Marker>(true).size(), 2u) << "still there for includeInactive";
    b->SetActive(false);
    EXPECT_TRUE(w.FindObjectsOfType<Marker>().empty()) << "an inactive object";
    ma->SetEnabled(true);
    b->SetActive(true);
    EXPECT_EQ(w.FindObjectsOfType<Marker>().size(), 2u);
    w.Destroy(ma);
    w.Frame(1.0 / 60);
    EXPECT_EQ(w.FindObjectsOfType<Marker>(), std::vector<Marker*>{mb}) << "a destroyed component";
    w.Destroy(b);
    w.Frame(1.0 / 60);
    EXPECT_TRUE(w.FindObjectsOfType<Marker>(true).empty()) << "a destroyed object";
    // Only A is left, and its Transform is the one counted; B's went with B.
    EXPECT_EQ(w.FindObjectsOfType<Transform>(true).size(), 1u) << "queries of other types keep their own answers";
}

// Components of many sizes made and destroyed in turns keep their own bytes: a block is
// never handed out twice or to a component of another size.
TEST(ComponentStorage, BlocksOfEverySizeAreReusedWithoutOverlap) {
    // One block in use: the size it was asked for and the byte it was filled with.
    struct Blob {
        void* p;
        size_t size;
        unsigned char mark;
    };
    std::vector<Blob> live;
    // A fixed seed makes a failing round repeatable.
    brisko::RandomGenerator rng(7);
    for (int round = 0; round < 4000; ++round) {
        // The upper bound is exclusive, so one round in three releases a block and the others
        // allocate. The number of live blocks therefore tends to grow, which gives overlaps more
        // chances to show.
        if (!live.empty() && rng.Range(0, 3) == 0) {
            const size_t k = static_cast<size_t>(rng.Range(0, static_cast<int>(live.size())));
            Blob b = live[k];
            // Checked right before the release: a byte that differs means some other block was
            // written over this one.
            for (size_t i = 0; i < b.size; ++i) ASSERT_EQ(static_cast<unsigned char*>(b.p)[i], b.mark) << round;
            // The size given back is the same one that was passed to Allocate.
            brisko::component_pool::Release(b.p, b.size);
            live.erase(live.begin() + static_cast<long>(k));
            continue;
        }
        const size_t size = static_cast<size_t>(rng.Range(1, 1400));  // past the pooled sizes too
        void* p = brisko::component_pool::Allocate(size);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        // Cut to a byte, so marks repeat every 256 rounds: round 300 gives 44. Blocks made in
        // nearby rounds still differ.
        const auto mark = static_cast<unsigned char>(round);
        std::memset(p, mark, size);
        live.push_back({p, size, mark});
    }
    // The blocks left over are checked the same way and then returned.
    for (auto& b : live) {
        for (size_t i = 0; i < b.size; ++i) ASSERT_EQ(static_cast<unsigned char*>(b.p)[i], b.mark);
        brisko::component_pool::Release(b.p, b.size);
    }
}

// A transform's version grows whenever its world pose may have changed: a move of any
// ancestor, and a new parent, even one that has moved less than the old one.
TEST(TransformVersion, GrowsWithEveryAncestorMoveAndEveryNewParent) {
    brisko::World w;
    auto& busy = w.CreateGameObject("Busy")->transform();
    auto& calm = w.CreateGameObject("Calm")->transform();
    auto& arm = w.CreateGameObject("Arm")->transform();
    auto& hand = w.CreateGameObject("Hand")->transform();
    arm.SetParent(&busy, false);
    hand.SetParent(&arm, false);
    uint64_t last = hand.version();
    // Fifty moves push the version of busy well past that of calm, which sets up the switch to a
    // calmer parent below.
    for (int i = 0; i < 50; ++i) busy.SetLocalPosition({static_cast<float>(i), 0, 0});
    EXPECT_GT(hand.version(), last);
    EXPECT_TRUE(hand.hasChanged());
    // Moves arm to the calm parent, back, to calm again, to no parent and to busy once more. The
    // cast gives the null the same type as the other entries, which the braced list needs.
    for (brisko::Transform* parent : {&calm, &busy, &calm, static_cast<brisko::Transform*>(nullptr), &busy}) {
        last = hand.version();
        const uint64_t armBefore = arm.version();
        // The world pose is kept, yet the version must still grow: it promises only that the pose
        // may have changed. The hand, one level further down, has to notice as well.
        arm.SetParent(parent, true);
        EXPECT_GT(arm.version(), armBefore);
        EXPECT_GT(hand.version(), last);
    }
    last = hand.version();
    hand.SetLocalRotation(brisko::Quaternion::Euler(0, 30, 0));
    EXPECT_GT(hand.version(), last);
}

// A move flags every transform below, again after a consumer cleared one of them, and a
// subtree that joins later.
TEST(TransformChangedFlag, AMoveFlagsEveryPartBelowAfterClearsAndNewChildren) {
    brisko::World w;
    auto& body = w.CreateGameObject("Body")->transform();
    auto& arm = w.CreateGameObject("Arm")->transform();
    auto& hand = w.CreateGameObject("Hand")->transform();
    auto& hat = w.CreateGameObject("Hat")->transform();
    auto& feather = w.CreateGameObject("Feather")->transform();
    arm.SetParent(&body, false);
    hand.SetParent(&arm, false);
    feather.SetParent(&hat, false);
    auto clearAll = [&] {
        // Plays the part of consumers that have read every flag, so a flag seen later must come
        // from the move after it.
        for (auto* t : {&body, &arm, &hand, &hat, &feather}) t->SetHasChanged(false);
    };
    body.SetLocalPosition({1, 0, 0});
    clearAll();
    body.SetLocalPosition({2, 0, 0});
    EXPECT_TRUE(body.hasChanged() && arm.hasChanged() && hand.hasChanged());
    // Only the hand was consumed: the next move of the body flags it again.
    hand.SetHasChanged(false);
    body.SetLocalPosition({3, 0, 0});
    EXPECT_TRUE(hand.hasChanged());
    // A consumed subtree joins the body: the body's next move reaches all of it.
    clearAll();
    hat.SetParent(&hand, false);
    // Joining may set flags itself; clearing them again leaves only the body's move to account for
    // what is seen.
    clearAll();
    body.SetLocalPosition({4, 0, 0});
    EXPECT_TRUE(hat.hasChanged() && feather.hasChanged());
    // A move of a part flags what is below it, not above.
    clearAll();
    arm.SetLocalPosition({0, 1, 0});
    EXPECT_FALSE(body.hasChanged());
    // The hat has hung below the hand since the step before, so the arm's move must reach four
    // levels, down to the feather.
    EXPECT_TRUE(arm.hasChanged() && hand.hasChanged() && hat.hasChanged() && feather.hasChanged());
}
