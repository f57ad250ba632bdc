// Wind, sails, keel, drag, lean and the hull frame, in headless worlds stepped 0.02 s.
#include <cmath>

#include "engine/core/Log.h"
#include "game/sea/ship/Keel.h"
#include "game/sea/ship/MainShipAnchor.h"
#include "game/sea/ship/Sails.h"
#include "game/sea/ship/Ship.h"
#include "game/sea/ship/ShipMove.h"
#include "game/sea/wind/WindFly.h"
#include "game/sea/wind/WindGlobal.h"
#include "game/sea/wind/WindParticles.h"
#include "game/sea/wind/WorldValues.h"
#include "tests/game/sea/SeaWorld.h"

using namespace brisko;
using namespace brisko::test;
using namespace brisko::vantrell::ship;
using nlohmann::json;

namespace {

struct World0 {
    World w;
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Frame(kStep);
    }
};

/// A ShipMove at the origin heading +z with a mast and a keel as children.
struct Sloop : World0 {
    ShipMove* ship = nullptr;
    GameObject* mast = nullptr;
    GameObject* keel = nullptr;
    explicit Sloop(Vector3 wind, float mastYaw = 0, float keelYaw = 0, float speed = 0) {
        GameObject* go = w.CreateGameObject("Ship");
        mast = w.CreateGameObject("Mast", &go->transform());
        keel = w.CreateGameObject("Keel", &go->transform());
        mast->transform().SetLocalEulerAngles({0, mastYaw, 0});
        keel->transform().SetLocalEulerAngles({0, keelYaw, 0});
        ship = go->AddComponent<ShipMove>();
        SetFields(*ship, {{"Sails", "Ship/Mast"}, {"Keel", "Ship/Keel"}, {"wind", {wind.x, wind.y, wind.z}}});
        ship->motion.currentSpeed = speed;
    }
};

}  // namespace

TEST(Wind, TheGlobalWindIsDrawnInsideTheUnitCircleAndCanBeSet) {
    World0 t;
    float longest = 0;
    for (int i = 0; i < 300; ++i) {
        t.w.CreateGameObject("Wind")->AddComponent<WindGlobal>();
        longest = std::max(longest, WindGlobal::Wind.magnitude());
    }
    EXPECT_LT(longest, 1.0f);
    EXPECT_GT(longest, 0.8f) << "the draw covers the circle, not a point";
    auto log = std::make_shared<CapturingLogger>();
    auto old = Log::SetLogger(log);
    auto* g = t.w.CreateGameObject("Wind")->AddComponent<WindGlobal>();
    g->SetWindFromValues(0.25f, -0.5f);
    Log::SetLogger(old);
    EXPECT_EQ(WindGlobal::Wind, (Vector2{0.25f, -0.5f}));
    EXPECT_EQ(WindGlobal::WindV3(), (Vector3{0.25f, 0, -0.5f}));
    EXPECT_TRUE(log->Contains("Update wind to 0.25, -0.5"));
}

TEST(Wind, WorldWindFollowsTheWindmillAndWindLinesAreBounded) {
    World0 t;
    GameObject* mill = t.w.CreateGameObject("Mill");
    mill->transform().SetEulerAngles({0, 90, 0});
    auto* values = t.w.CreateGameObject("Values")->AddComponent<WorldValues>();
    SetFields(*values, {{"_windMill", "Mill"}, {"_windSpeed", 4}});
    EXPECT_FALSE(t.w.CreateGameObject("Second")->AddComponent<WorldValues>() == nullptr);
    t.Steps(1);
    EXPECT_EQ(WorldValues::Instance.get(), values);
    ExpectNear(values->Wind(), {4, 0, 0});

    // Lines come out upwind of the emitter, at most MaxOnTimeParticles + 1 at once.
    auto tpl = std::make_shared<Template>(Template{"Line", json{{"name", "Line"}}});
    GameObject* emitterObject = t.w.CreateGameObject("Emitter");
    auto* emitter = emitterObject->AddComponent<WindParticles>();
    emitter->particleTemplate = TemplateRef{"Line", tpl};
    emitter->RangeGenerateTime = {0, 0};
    emitter->StartOffsetRange = {10, 10};
    emitter->MaxStartRange = 0;
    t.Steps(1);
    ASSERT_EQ(emitterObject->transform().childCount(), 1u);
    // The first line sits 10 upwind: the wind blows along +x, so at x = −10 (then drifting).
    int most = 0;
    for (int i = 0; i < 200; ++i) {
        t.Steps(1);
        most = std::max(most, emitter->totalemitted);
        ASSERT_LE(emitter->totalemitted, 11);
    }
    EXPECT_EQ(most, 11);
}

TEST(Wind, AWindLineDriftsAtTheWindSpeedAndTwoUnitsASecondSideways) {
    // One second of frames, at two frame rates: the drift does not depend on the rate.
    struct Case {
        float windSpeed;  // along +x (the windmill turned 90 degrees)
        int frames;
    };
    for (const Case& c : {Case{0, 60}, Case{0, 30}, Case{1, 60}, Case{5, 50}}) {
        World0 t;
        GameObject* mill = t.w.CreateGameObject("Mill");
        mill->transform().SetEulerAngles({0, 90, 0});
        auto* values = t.w.CreateGameObject("Values")->AddComponent<WorldValues>();
        SetFields(*values, {{"_windMill", "Mill"}, {"_windSpeed", c.windSpeed}});
        GameObject* line = t.w.CreateGameObject("Line");
        line->transform().SetEulerAngles({0, 90, 0});  // its right is world -z
        line->AddComponent<WindFly>();
        t.w.Frame(0.0f);  // starts: speed = the world's wind speed
        for (int i = 0; i < c.frames; ++i) t.w.Frame(1.0f / static_cast<float>(c.frames));
        // In its own space (the motion is written there, the wind's direction included): the
        // wind's direction at the wind speed, which is the wind vector itself (not squared),
        // plus two units to its right.
        const Vector3 along = values->Wind();
        ExpectNear(line->transform().InverseTransformPoint(Vector3{}) * -1.0f, along + Vector3{2, 0, 0}, 1e-3f);
    }
}

TEST(Wind, ACalmWorldPutsNewWindLinesOnTheEmitter) {
    World0 t;
    t.w.CreateGameObject("Values")->AddComponent<WorldValues>();  // no windmill: no wind
    auto tpl = std::make_shared<Template>(Template{"Line", json{{"name", "Line"}}});
    GameObject* e = t.w.CreateGameObject("Emitter");
    e->transform().SetPosition({3, 2, 1});
    auto* emitter = e->AddComponent<WindParticles>();
    emitter->particleTemplate = TemplateRef{"Line", tpl};
    t.Steps(1);
    ASSERT_EQ(e->transform().childCount(), 1u);
    ExpectNear(e->transform().GetChild(0)->position(), {3, 2, 1});
}

TEST(Sailing, SailThrustFollowsTheWindAngle) {
    struct Case {
        float windYaw;  // direction the wind blows toward, degrees from +z
        float sailYaw;
        float thrust;
    };
    const Case cases[] = {
        {0, 0, 1},                          // from astern onto a square sail
        {180, 0, -1},                       // head wind pushes back
        {90, 0, 0},                         // across a square sail: nothing
        {45, 0, std::sqrt(0.5f)},           // quartering
        {45, 45, std::sqrt(0.5f)},          // sail turned into it: full wind, cos 45 along the hull
        {0, 90, 0},                         // sail edge-on to the hull
    };
    for (const Case& c : cases) {
        World0 t;
        GameObject* body = t.w.CreateGameObject("Body");
        GameObject* view = t.w.CreateGameObject("View", &body->transform());
        view->transform().SetLocalEulerAngles({0, c.sailYaw, 0});
        auto* sails = body->AddComponent<Sails>();
        SetFields(*sails, {{"shipBody", "Body"}, {"SailsList", {{{"sailView", "Body/View"}, {"sailWeight", 2}}}}});
        t.Steps(1);  // weights normalised before the first frame
        const Vector3 wind = Quaternion::Euler(0, c.windYaw, 0) * Vector3::forward();
        EXPECT_NEAR(sails->GetSailsPower(wind, 1), c.thrust, 1e-5f) << c.windYaw << " " << c.sailYaw;
        EXPECT_NEAR(sails->SailsList[0].sailWeightNormilized(), 1.0f, 1e-6f);
    }
}

TEST(Sailing, AShipWithoutWindGainsNothingAndDragBringsItToRestNeverBackwards) {
    World0 t;
    WindGlobal* g = t.w.CreateGameObject("Wind")->AddComponent<WindGlobal>();
    g->SetWindFromValues(0, 0);
    GameObject* go = t.w.CreateGameObject("Ship");
    GameObject* view = t.w.CreateGameObject("View", &go->transform());
    (void)view;
    auto* sails = go->AddComponent<Sails>();
    SetFields(*sails, {{"shipBody", "Ship"}, {"SailsList", {{{"sailView", "Ship/View"}}}}});
    auto* ship = go->AddComponent<Ship>();
    SetFields(*ship, {{"sailsController", "Ship"}});
    ship->motion.currentSpeed = 2;
    t.Steps(250);  // 5 s at −0.2 per s² → 1
    EXPECT_NEAR(ship->motion.currentSpeed, 1.0f, 1e-3f);
    t.Steps(300);
    EXPECT_EQ(ship->motion.currentSpeed, 0.0f);
    const float z = go->transform().position().z;
    EXPECT_NEAR(z, 10.0f, 0.05f);  // 2 s² / (2 × 0.2)
    t.Steps(50);
    EXPECT_EQ(go->transform().position().z, z) << "at rest it stays";
}

TEST(Sailing, TheKeelYawsTheShipFasterTheFasterItSails) {
    // Keel straight: a = 0; at 90°: a = 1; at 135°: a = 1.707; yaw ∝ a × speed.
    struct Case {
        float keelYaw;
        float speed;
        float anchor;
        float degreesPerSecond;  // change of heading
    };
    const Case cases[] = {
        {0, 10, 0, 0},
        {90, 0, 0, 0},       // a standing ship does not turn
        {90, 10, 0, -15},    // a = 1, half speed: 30 × 0.5, toward −heading for a keel to the right
        {90, 20, 0, -30},
        {-90, 20, 0, 30},
        {135, 20, 0, -51.21f},
        {90, 10, 1, -150},   // anchor down: divisor 0.1
    };
    for (const Case& c : cases) {
        Sloop s({0, 0, 0}, 0, c.keelYaw, c.speed);
        s.ship->motion.anchor = c.anchor;
        s.ship->motion.inert = 0;
        s.ship->motion.CanMove = false;
        s.Steps(1);
        const float before = s.ship->Heading();
        s.Steps(10);
        const float turned = Mathf::DeltaAngle(before, s.ship->Heading()) / (10 * 0.02f);
        EXPECT_NEAR(turned, c.degreesPerSecond, 0.5f) << c.keelYaw << " " << c.speed << " " << c.anchor;
    }
}

TEST(Sailing, TheLeanRidesOnTopOfTheHeadingInsteadOfUndoingIt) {
    // Ship leans its own body: heading and lean share one transform.
    World0 t;
    GameObject* go = t.w.CreateGameObject("Ship");
    GameObject* keel = t.w.CreateGameObject("Keel", &go->transform());
    keel->transform().SetLocalEulerAngles({0, 90, 0});
    auto* ship = go->AddComponent<Ship>();
    SetFields(*ship, {{"Keel", "Ship/Keel"}});
    ship->motion.currentSpeed = 20;
    ship->motion.inert = 0;
    ship->motion.CanMove = false;
    t.Steps(1);
    const Vector3 start = go->transform().forward();
    t.Steps(50);  // 1 s at 30° per second (a = 1, full speed)
    // The hull leans (rolls) while it turns...
    EXPECT_LT(go->transform().up().y, 0.9999f);
    // ...and its forward has still turned by the full heading change.
    const Vector3 f = go->transform().forward();
    const float yaw = std::atan2(f.x, f.z) * 57.29578f;
    const float yaw0 = std::atan2(start.x, start.z) * 57.29578f;
    EXPECT_NEAR(Mathf::DeltaAngle(yaw0, yaw), -30.0f, 1.5f);
}

TEST(Sailing, KeelAndMastTurnAtMostOneDegreeAStepWithinTheirLimits) {
    Sloop s({0, 0, 1});
    auto log = std::make_shared<CapturingLogger>();
    auto old = Log::SetLogger(log);
    s.ship->SetKeelRotationSingle(5);
    EXPECT_NEAR(Mathf::DeltaAngle(0, s.keel->transform().localEulerAngles().y), -1.0f, 1e-4f);
    s.ship->SetKeelRotation(350);  // read as −10
    EXPECT_NEAR(Mathf::DeltaAngle(0, s.keel->transform().localEulerAngles().y), -10.0f, 1e-3f);
    s.ship->SetKeelRotation(300);  // −60 limited to −40
    EXPECT_NEAR(Mathf::DeltaAngle(0, s.keel->transform().localEulerAngles().y), -40.0f, 1e-3f);
    for (int i = 0; i < 100; ++i) s.ship->SetSailsRotationSingle(3);
    Log::SetLogger(old);
    EXPECT_NEAR(s.mast->transform().localEulerAngles().y, 80.0f, 1e-3f);
    EXPECT_TRUE(log->Contains("clapm angle = 80"));
    EXPECT_TRUE(log->Contains("value = -5   range = "));
}

TEST(Sailing, TheMastInTheWindDrivesTheShipDownwind) {
    Sloop s({0, 0, 0.8f});
    s.Steps(500);  // 10 s at 0.8 − 0.2
    EXPECT_NEAR(s.ship->motion.currentSpeed, 6.0f, 0.01f);
    EXPECT_NEAR(s.ship->transform().position().z, 30.0f, 0.2f);
    Sloop furled({0, 0, 0.8f}, -80);
    furled.Steps(200);
    EXPECT_EQ(furled.ship->motion.currentSpeed, 0.0f) << "a sail turned across gives less than the drag";
}

TEST(Sailing, TheHullFrameLiesOverItsFourFloats) {
    World0 t;
    GameObject* ship = t.w.CreateGameObject("Ship");
    ship->transform().SetEulerAngles({0, 30, 0});
    GameObject* hull = t.w.CreateGameObject("Hull");
    GameObject* f[4];
    for (int i = 0; i < 4; ++i) f[i] = t.w.CreateGameObject("F" + std::to_string(i));
    auto* anchor = ship->AddComponent<MainShipAnchor>();
    SetFields(*anchor, {{"_floating0", "F0"}, {"_floating1", "F1"}, {"_floating2", "F2"}, {"_floating3", "F3"},
                        {"_shipAnchor", "Hull"}});
    auto place = [&](float tilt) {
        // Corners (s, 0, s), (−s, 0, s), (s, 0, −s), (−s, 0, −s); the +x side raised by tilt.
        const float s = 4;
        f[0]->transform().SetPosition({s, 1 + tilt, s});
        f[1]->transform().SetPosition({-s, 1, s});
        f[2]->transform().SetPosition({s, 1 + tilt, -s});
        f[3]->transform().SetPosition({-s, 1, -s});
    };
    place(0);
    t.Steps(1);
    ExpectNear(hull->transform().position(), {0, 1, 0});
    ExpectNear(hull->transform().up(), {0, 1, 0});
    ExpectNear(hull->transform().forward(), -ship->transform().forward());
    place(2);  // the floats moved: the frame follows
    t.Steps(1);
    ExpectNear(hull->transform().position(), {0, 2, 0});
    const Vector3 up = hull->transform().up();
    EXPECT_LT(up.x, -0.2f) << "leans away from the raised side";
    EXPECT_NEAR(Vector3::Dot(hull->transform().forward(), up), 0, 1e-4f);
}
