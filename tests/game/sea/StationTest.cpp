// Stations: taking and letting go of a cannon and the helm, the cannon's aim and its
// launch of the player. Real triggers, a real capsule, keys and mouse through the devices.
#include "engine/input/InputSystem.h"
#include "engine/input/PlayerInput.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "game/character/fps/PlayerController.h"
#include "game/character/fps/Walk.h"
#include "game/sea/ship/ShipMove.h"
#include "game/sea/stations/CannonControl.h"
#include "game/sea/stations/ShipActivator.h"
#include "tests/game/sea/SeaWorld.h"

using namespace brisko;
using namespace brisko::test;
using namespace brisko::vantrell::gun;
using nlohmann::json;

namespace {

// Puts a player capsule into a station's trigger box, takes the station, steps the world and
// checks what was switched off, moved or given back. Deck supplies the floor, the cannon and the
// input devices, and its Player, Tap and Steps are the moves the cannon tests are built from.
// Trigger contacts, keys and mouse are seen only while frames run, so those tests step between a
// change and its check. The helm's handlers are called directly and take or release at once. A
// capsule inside the zone is what makes a station takeable, and a release inside it blocks a
// retake until the player has left.
struct Deck {
    World w;
    // Declared after w because its initialiser uses the world, and members are initialised in
    // declaration order.
    InputSystem& input = InputSystem::Ensure(w);
    CannonControl* cannon = nullptr;
    GameObject* barrel = nullptr;

    Deck() {
        GameObject* floor = w.CreateGameObject("Floor");
        // The box is 1 high and centred at -0.5, so its top is at y = 0, the height the players
        // land on.
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
        GameObject* c = w.CreateGameObject("Cannon");
        auto* trigger = c->AddComponent<BoxCollider>();
        // Centred on the origin, the zone reaches 1.5 along each axis: a player at (0.5, 1.1, 0.5)
        // is inside, one at x = 20 is well out.
        trigger->SetSize({3, 3, 3});
        trigger->SetIsTrigger(true);
        barrel = w.CreateGameObject("Barrel", &c->transform());
        barrel->transform().SetLocalPosition({0, 1, 0});
        w.CreateGameObject("Seat", &c->transform())->transform().SetLocalPosition({0, 1, -1});
        w.CreateGameObject("Cam", &c->transform());
        cannon = c->AddComponent<CannonControl>();
        SetFields(*cannon, {{"_barrel", "Cannon/Barrel"}, {"VerticalAngles", {-10, 30}}, {"HorisontalAngle", {-40, 40}},
                            {"VirtualCamera", "Cannon/Cam"}, {"PositionOnGrab", "Cannon/Seat"}, {"_speed", 1}});
    }
    /// A player with a capsule, its own input and (optionally) the first-person controller.
    GameObject* Player(const std::string& name, Vector3 at, bool firstPerson = true) {
        GameObject* p = w.CreateGameObject(name);
        p->tag = "Player";
        p->transform().SetPosition(at);
        p->AddComponent<CharacterController>();
        p->AddComponent<PlayerInput>();
        if (firstPerson) {
            p->AddComponent<Walk>();
            auto* pc = p->AddComponent<PlayerController>();
            // Both fields refer to the player's own object by its name, so two players in one
            // world need different names.
            SetFields(*pc, {{"_character", name}, {"_curMovement", name}});
        }
        return p;
    }
    // One frame with the key down and one with it up, so that a second Tap of the same key counts
    // as a new press. Each Tap therefore also moves the world on by two steps.
    void Tap(const char* key) {
        input.keyboard().Press(key);
        w.Frame(kStep);
        input.keyboard().Release(key);
        w.Frame(kStep);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Frame(kStep);
    }
};

}  // namespace

// The same key is pressed with nobody near, with the player in the zone and with the station held,
// and does nothing, takes and releases in turn.
TEST(Station, TakenByKeyInRangeOnlyAndReleasedByKeyOrByLeaving) {
    std::vector<std::string> prompts;  // outlives the world, whose end still raises prompts
    Deck d;
    d.Steps(1);
    d.Tap("e");
    EXPECT_FALSE(d.cannon->IsHeld()) << "nobody in range";
    GameObject* p = d.Player("Player", {0, 1.1f, 0});
    // Attached before the first step with the player present, so the prompt for entering the zone
    // is recorded as prompts[0].
    d.cannon->OnStateChange.AddListener([&](std::string s) { prompts.push_back(s); });
    d.Steps(2);
    ASSERT_TRUE(d.cannon->PlayerInRange());
    d.Tap("e");
    ASSERT_TRUE(d.cannon->IsHeld());
    // Taking the station disables the components without removing them, so this pointer is still
    // good for the check after the release.
    auto* cc = p->GetComponent<CharacterController>();
    EXPECT_FALSE(cc->enabled());
    EXPECT_FALSE(p->GetComponent<PlayerInput>()->enabled());
    EXPECT_FALSE(p->GetComponent<PlayerController>()->enabled());
    EXPECT_TRUE(d.w.Find("Cam") != nullptr) << "the station camera is on";
    // The cannon stands unrotated at the origin, so the seat's local (0, 1, -1) is also its world
    // position; the player was moved there from (0, 1.1, 0).
    ExpectNear(p->transform().position(), {0, 1, -1});
    d.Steps(3);
    EXPECT_TRUE(d.cannon->IsHeld()) << "its own switched-off collider does not count as leaving";
    d.Tap("e");
    EXPECT_FALSE(d.cannon->IsHeld());
    EXPECT_TRUE(cc->enabled());
    EXPECT_TRUE(p->GetComponent<PlayerInput>()->enabled());
    EXPECT_TRUE(p->GetComponent<PlayerController>()->enabled());
    // The fatal check keeps the indexing below inside the vector. Further prompts after the first
    // three are allowed.
    ASSERT_GE(prompts.size(), 3u);
    EXPECT_EQ(prompts[0], d.cannon->_activationText);
    EXPECT_EQ(prompts[1], d.cannon->_deactivationText);
    EXPECT_EQ(prompts[2], "") << "released: the prompt is emptied";
}

TEST(Station, AHolderThatLeavesIsReleasedAndOthersWaitTheirTurn) {
    Deck d;
    d.cannon->PositionOnGrab.reset();  // the holder keeps its collider and place
    GameObject* p = d.Player("Player", {0, 1.1f, 0});
    d.Steps(2);
    d.Tap("e");
    ASSERT_TRUE(d.cannon->IsHeld());
    // Inside the zone while the first player holds the cannon, so its arrival must not replace the
    // holder.
    GameObject* other = d.Player("Other", {0.5f, 1.1f, 0.5f}, false);  // no first-person controller
    d.Steps(3);
    EXPECT_EQ(&d.cannon->controller()->gameObject(), p) << "a second player does not take a held station";
    p->transform().SetPosition({20, 1.1f, 0});  // carried away
    d.Steps(2);
    EXPECT_FALSE(d.cannon->IsHeld()) << "leaving lets go";
    EXPECT_TRUE(p->GetComponent<PlayerInput>()->enabled()) << "and gives the input back";
    // The other player, still inside, takes it after walking out and in again.
    other->transform().SetPosition({30, 1.1f, 0});
    // The position outside has to be stepped before the return, otherwise the trigger sees no
    // leave and no new enter.
    d.Steps(2);
    other->transform().SetPosition({0.5f, 1.1f, 0.5f});
    d.Steps(2);
    d.Tap("e");
    EXPECT_TRUE(d.cannon->IsHeld());
    EXPECT_EQ(&d.cannon->controller()->gameObject(), other);
    d.Tap("e");
    // This player has no PlayerController or Walk, so taking and releasing must work without them
    // and still switch the capsule back on.
    EXPECT_TRUE(other->GetComponent<CharacterController>()->enabled());
}

TEST(Station, TheLookAimsTheBarrelWithinItsLimits) {
    Deck d;
    d.Player("Player", {0, 1.1f, 0});
    d.Steps(2);
    d.Tap("e");
    ASSERT_TRUE(d.cannon->IsHeld());
    d.input.mouse().MoveBy({1, 1});  // 0.05 × 0.05 × 2 < 0.01: in the dead zone
    d.Steps(1);
    EXPECT_EQ(d.cannon->pitch(), 0);
    // 200 frames of movement push both angles far past their ranges, so only the limits decide the
    // result: pitch stops at 30, the top of {-10, 30}, and yaw at -40, the bottom of {-40, 40}.
    for (int i = 0; i < 200; ++i) {
        d.input.mouse().MoveBy({-100, -100});  // the look inverts y
        d.Steps(1);
    }
    EXPECT_FLOAT_EQ(d.cannon->pitch(), 30);
    EXPECT_FLOAT_EQ(d.cannon->yaw(), -40);
    // Euler angles are read back from 0 to 360, so a yaw of -40 appears as 320.
    ExpectNear(d.barrel->transform().localEulerAngles(), {30, 320, 0}, 1e-3f);
}

TEST(Station, TheHollrandShotNeedsAFullHoldThenThrowsThePlayerWhoLands) {
    Deck d;
    GameObject* p = d.Player("Player", {0, 1.1f, 0});
    d.Steps(2);
    d.Tap("e");
    ASSERT_TRUE(d.cannon->IsHeld());
    auto hold = [&](float seconds) {
        d.input.mouse().Press(MouseButton::Right);
        // Adding 0.5 rounds to the nearest step, so an inexact float division cannot lose one: 2.9
        // s gives 145 steps and 3.1 s gives 155, on either side of the time the shot needs.
        d.Steps(static_cast<int>(seconds / 0.02f + 0.5f));
        d.input.mouse().Release(MouseButton::Right);
        d.Steps(1);
    };
    hold(2.9f);
    EXPECT_TRUE(d.cannon->IsHeld()) << "too short: nothing";
    // Taken while the player is still seated, as the start from which the length of the throw is
    // measured.
    const Vector3 seat = p->transform().position();
    hold(3.1f);
    EXPECT_FALSE(d.cannon->IsHeld());
    // Forty units along the barrel (+z), then down onto the floor, alive and walking.
    EXPECT_NEAR(p->transform().position().z - seat.z, 40.0f, 0.5f);
    // 150 steps are 3 s, enough to fall and settle. The landing point near z = 39 is still over
    // the floor, which reaches to 100.
    d.Steps(150);
    auto* cc = p->GetComponent<CharacterController>();
    EXPECT_TRUE(cc->enabled());
    EXPECT_TRUE(p->GetComponent<Walk>()->isGrounded());
    // Accepts heights from 0.7 to 1.3, which a player who fell through the floor or still hangs in
    // the air would miss.
    EXPECT_NEAR(p->transform().position().y, 0.9f + 0.1f, 0.3f);
}

// Covers both ways of letting go: the release handler, and a driver who is moved out of the zone
// while still driving.
TEST(Station, TheHelmDrivesTheShipAndLetsGoOnQOrWhenTheDriverLeaves) {
    World w;
    InputSystem& input = InputSystem::Ensure(w);
    GameObject* shipObject = w.CreateGameObject("Ship");
    GameObject* mast = w.CreateGameObject("Mast", &shipObject->transform());
    GameObject* keel = w.CreateGameObject("Keel", &shipObject->transform());
    (void)mast;
    (void)keel;
    auto* ship = shipObject->AddComponent<vantrell::ship::ShipMove>();
    SetFields(*ship, {{"Sails", "Ship/Mast"}, {"Keel", "Ship/Keel"}});
    GameObject* helmObject = w.CreateGameObject("Helm", &shipObject->transform());
    auto* trigger = helmObject->AddComponent<BoxCollider>();
    trigger->SetSize({3, 3, 3});
    trigger->SetIsTrigger(true);
    GameObject* wheel = w.CreateGameObject("Wheel", &helmObject->transform());
    auto* helm = helmObject->AddComponent<ShipActivator>();
    SetFields(*helm, {{"helm", "Ship/Helm/Wheel"}, {"ship", "Ship"}});
    GameObject* floor = w.CreateGameObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    GameObject* p = w.CreateGameObject("Player");
    p->tag = "Player";
    p->transform().SetPosition({0, 1.1f, 0});
    auto* cc = p->AddComponent<CharacterController>();
    for (int i = 0; i < 2; ++i) w.Frame(kStep);
    // Being in the zone is enough for the helm to know the capsule; it is not driving yet.
    ASSERT_EQ(helm->controller(), cc);

    // A hand-built context in the Performed phase stands for the key press, so no key is pressed
    // on the devices in this test.
    CallbackContext press;
    press.phase = InputActionPhase::Performed;
    helm->OnActivateTriggerE(press);
    ASSERT_TRUE(helm->IsDriving());
    EXPECT_FALSE(cc->enabled());
    CallbackContext move;
    move.value = InputValue::Vector({1, 1});
    // Called once for the ten frames that follow, so the helm has to remember the input. At one
    // degree a frame that makes 10 degrees, negative for the keel and positive for the mast and
    // the wheel.
    helm->WASDCALLED(move);
    for (int i = 0; i < 10; ++i) w.Frame(kStep);
    EXPECT_TRUE(helm->IsDriving()) << "the driver's own switched-off collider is no leave";
    EXPECT_NEAR(Mathf::DeltaAngle(0, keel->transform().localEulerAngles().y), -10, 1e-3f);
    EXPECT_NEAR(Mathf::DeltaAngle(0, mast->transform().localEulerAngles().y), 10, 1e-3f);
    EXPECT_NEAR(Mathf::DeltaAngle(0, wheel->transform().localEulerAngles().y), 10, 1e-3f);
    EXPECT_EQ(p->transform().parent(), &helmObject->transform()) << "the driver rides with the helm";

    helm->OnSignal(press);
    EXPECT_FALSE(helm->IsDriving());
    EXPECT_TRUE(cc->enabled());
    EXPECT_EQ(p->transform().parent(), nullptr);
    // The capsule is on again inside the zone, but the player has not left since the release, so
    // this press is refused.
    helm->OnActivateTriggerE(press);
    EXPECT_FALSE(helm->IsDriving()) << "after Q the player walks out and in again first";

    p->transform().SetPosition({20, 1.1f, 0});
    // This frame lets the helm notice the leave; without it the player would seem never to have
    // gone, and the next press would be refused too.
    w.Frame(kStep);
    p->transform().SetPosition({0, 1.1f, 0});
    for (int i = 0; i < 2; ++i) w.Frame(kStep);
    helm->OnActivateTriggerE(press);
    ASSERT_TRUE(helm->IsDriving());
    // Switched on again from elsewhere and walked away: the helm lets go.
    cc->SetEnabled(true);
    p->transform().SetParent(nullptr, true);
    w.Frame(kStep);  // back in the trigger, still driving
    EXPECT_TRUE(helm->IsDriving());
    p->transform().SetPosition({30, 1.1f, 0});
    for (int i = 0; i < 2; ++i) w.Frame(kStep);
    EXPECT_FALSE(helm->IsDriving());
    (void)input;
}

// Every station's lifecycle: take, let go, a retake without leaving the zone is refused
// (the collider that comes back on enters the trigger again: no return), leave and come
// back, take. The prompt after letting go stays as it is until the player walks out.
TEST(Station, AStationLetGoIsTakenAgainOnlyAfterLeavingAndComingBack) {
    enum class Kind { CannonWithSeat, CannonWithoutSeat, Helm };
    struct Case {
        Kind kind;
        const char* name;
    };
    // One script runs for the three stations through take, release and held, which hide that the
    // cannon answers to a key and the helm to handler calls.
    for (const Case& c : {Case{Kind::CannonWithSeat, "cannon with a seat"}, Case{Kind::CannonWithoutSeat, "cannon without"},
                          Case{Kind::Helm, "helm"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> prompts;
        Deck d;
        ShipActivator* helm = nullptr;
        std::function<void()> take, release;
        std::function<bool()> held;
        if (c.kind == Kind::Helm) {
            // The helm in the cannon's place, on the same deck.
            d.w.Destroy(d.cannon);
            // Cleared so that nothing below can reach the destroyed component; the step after it
            // completes the removal before the helm is added.
            d.cannon = nullptr;
            d.Steps(1);
            // The object keeps its trigger box, so the helm gets the same zone as the cannon. Its
            // wheel and ship stay unset, as only taking and releasing matter here.
            helm = d.w.FindByPath("Cannon")->AddComponent<ShipActivator>();
            helm->OnStateChange.AddListener([&](std::string s) { prompts.push_back(s); });
            CallbackContext press;
            press.phase = InputActionPhase::Performed;
            // Captured by value, because press is local to this branch while the lambdas are used
            // until the end of the case.
            take = [helm, press] { helm->OnActivateTriggerE(press); };
            release = [helm, press] { helm->OnSignal(press); };
            held = [helm] { return helm->IsDriving(); };
        } else {
            if (c.kind == Kind::CannonWithoutSeat) d.cannon->PositionOnGrab.reset();
            d.cannon->OnStateChange.AddListener([&](std::string s) { prompts.push_back(s); });
            // The cannon's key toggles, so one lambda serves for both. The refused retake below is
            // thus the very press that would have taken the station.
            take = release = [&d] { d.Tap("e"); };
            held = [&d] { return d.cannon->IsHeld(); };
        }
        GameObject* p = d.Player("Player", {0, 1.1f, 0});
        d.Steps(2);
        take();
        d.Steps(2);
        ASSERT_TRUE(held()) << "taken";
        release();
        d.Steps(4);
        ASSERT_FALSE(held()) << "let go";
        EXPECT_TRUE(p->GetComponent<CharacterController>()->enabled());
        // Copied and not referenced, since a later prompt may make the vector reallocate.
        const std::string afterRelease = prompts.back();
        take();
        d.Steps(2);
        EXPECT_FALSE(held()) << "taken again without leaving the zone";
        EXPECT_EQ(prompts.back(), afterRelease) << "the prompt does not go back to \"take\"";
        if (c.kind == Kind::Helm) {
            EXPECT_EQ(afterRelease, helm->_deactivationText) << "the helm keeps the release text";
        }
        // Should the retake have gone through, this lets go again so that the remaining checks
        // start from a free station.
        if (held()) release();

        p->GetComponent<CharacterController>()->transform().SetPosition({20, 1.1f, 0});
        d.Steps(2);
        EXPECT_EQ(prompts.back(), "") << "out of the zone: no prompt";
        p->transform().SetPosition({0, 1.1f, 0});
        d.Steps(2);
        // d.cannon is null in the helm case; the conditional evaluates only the chosen side, so it
        // is not dereferenced there.
        EXPECT_EQ(prompts.back(), c.kind == Kind::Helm ? helm->_activationText : d.cannon->_activationText);
        take();
        d.Steps(2);
        EXPECT_TRUE(held()) << "taken after coming back";
    }
}

// The counterpart of the refused retake: here the capsule comes back on outside the zone, so no
// leave can follow the release. The cannon must not go on waiting for one, and a single return has
// to be enough.
TEST(Station, APlayerThrownClearOfTheCannonCanComeBackToIt) {
    Deck d;
    GameObject* p = d.Player("Player", {0, 1.1f, 0});
    d.Steps(2);
    d.Tap("e");
    ASSERT_TRUE(d.cannon->IsHeld());
    // Let go far from the zone (as the Hollrand shot leaves it): no enter comes back.
    p->transform().SetParent(nullptr, true);
    p->transform().SetPosition({40, 1.1f, 0});
    d.cannon->ReleasePlayer();
    d.Steps(6);
    p->transform().SetPosition({0, 1.1f, 0});
    d.Steps(2);
    d.Tap("e");
    EXPECT_TRUE(d.cannon->IsHeld());
}

TEST(Station, TheHelmTakesItsActionSetWithItWhenDestroyed) {
    World w;
    GameObject* h = w.CreateGameObject("Helm");
    auto* input = h->AddComponent<PlayerInput>();
    input->SetActions(InputActionAsset::LoadFile(std::string(BRISKO_ASSETS_DIR) + "/input/PlayControlsCustom.json"));
    h->AddComponent<ShipActivator>();
    w.Frame(kStep);
    // Shows the set was there while the helm lived, so the null at the end comes from the destroy
    // step.
    ASSERT_NE(input->actions(), nullptr);
    // Only the component is destroyed; its object and the PlayerInput on it live on, so input may
    // still be read.
    w.Destroy(h->GetComponent<ShipActivator>());
    w.Frame(kStep);
    EXPECT_EQ(input->actions(), nullptr) << "the helm's destroy step clears the action set";
}

TEST(Station, ShipFiresEachCannonWithItsDefaultKeyOfTheTopRow) {
    Deck d;
    // Has to exist before ShipFire is added, or warnings raised while its actions are built would
    // be missed.
    ScopedLogCapture logs;
    auto* fire = d.w.CreateGameObject("ShipFire")->AddComponent<ShipFire>();  // its actions are built here
    SetFields(*fire, {{"Cannon1", "Cannon"}});
    d.Steps(1);
    EXPECT_EQ(logs->Count(LogLevel::Warning), 0u) << "its default paths are keys the input layer has";
    d.Tap("digit1");
    // No player is on the deck, so firing this way does not need the cannon to be held.
    EXPECT_EQ(d.cannon->shotsFired(), 1);
    EXPECT_TRUE(logs->Contains("FIRE!<Keyboard>/digit1"));
    d.Tap("digit2");  // no second cannon here: nothing
    d.Tap("digit3");
    EXPECT_EQ(d.cannon->shotsFired(), 1);
    d.Tap("digit1");
    EXPECT_EQ(d.cannon->shotsFired(), 2);
}
