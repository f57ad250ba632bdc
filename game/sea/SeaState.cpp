/*
 * Gathers a snapshot of the sea level into one JSON object by searching the world for its
 * components and reading the shared wind, shot and water state. It only reads, so taking a
 * snapshot does not alter the game. Sections whose source is absent are either left out, as with
 * ship, view, player and water, or written as null, as with station and lastHit.
 */
#include "game/sea/SeaState.h"

#include "engine/render/Camera.h"
#include "game/sea/SeaText.h"

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "game/sea/guns/ShotStats.h"
#include "game/sea/ocean/UnderWaterVolume.h"
#include "game/sea/ship/ShipMove.h"
#include "game/sea/stations/ActivatorBase.h"
#include "game/sea/stations/ShipActivator.h"
#include "game/sea/wind/WindFly.h"
#include "game/sea/wind/WindGlobal.h"
#include "game/sea/wind/WorldValues.h"

namespace brisko {

namespace {
nlohmann::json Vec(Vector3 v) { return {v.x, v.y, v.z}; }
}  // namespace

nlohmann::json SeaState(World& world) {
    auto* ship = world.FindObjectOfType<vantrell::ship::ShipMove>();
    // Either one is enough to count as a sea level, so the result can lack "ship" and still hold
    // the rest.
    if (!ship && !WorldValues::Instance) return nullptr;
    nlohmann::ordered_json s;
    if (ship) {
        s["ship"] = {{"position", Vec(ship->transform().position())},
                     {"heading", ship->Heading()},
                     {"speed", ship->motion.currentSpeed},
                     {"wind", Vec(ship->wind)},
                     {"mast", ship->Sails ? ship->Sails->transform().localEulerAngles().y : 0.0f}};
    }
    const Vector2 g = vantrell::ship::WindGlobal::Wind;
    s["wind"] = {{"global", {g.x, g.y}}, {"world", Vec(BallisticWind())}};
    // Stays null when nobody holds a station. Helms and the other stations are separate component
    // types, hence two loops; if several report being held, the last one found wins, while inRange
    // lists them all.
    nlohmann::json held = nullptr;
    nlohmann::json inRange = nlohmann::json::array();
    for (auto* helm : world.FindObjectsOfType<ShipActivator>()) {
        if (helm->IsDriving()) held = helm->gameObject().name;
        if (helm->controller()) inRange.push_back(helm->gameObject().name);
    }
    for (auto* st : world.FindObjectsOfType<vantrell::inputs::ActivatorBase>()) {
        if (st->IsHeld()) held = st->gameObject().name;
        if (st->PlayerInRange()) inRange.push_back(st->gameObject().name);
    }
    s["station"] = held;
    s["inRange"] = inRange;
    // What the level's labels say now (the stations' prompt, the pick-up hint), by object.
    nlohmann::json prompts = nlohmann::json::object();
    // Keyed by object name, so of two labels with the same name only the later one is kept.
    for (auto* label : world.FindObjectsOfType<SeaText>())
        prompts[label->gameObject().name] = label->shown();
    s["prompts"] = prompts;
    // Where the wind lines are (the middle of each line).
    nlohmann::json lines = nlohmann::json::array();
    // The point lies three units along the line's own z axis, converted to world space.
    for (auto* line : world.FindObjectsOfType<WindFly>()) lines.push_back(Vec(line->transform().TransformPoint({0, 0, 3})));
    s["windLines"] = lines;
    if (Camera* cam = Camera::Main(world))
        s["view"] = {{"position", Vec(cam->transform().position())}, {"forward", Vec(cam->transform().forward())}};
    const ShotStats& stats = ShotStats::Get();
    s["shotsFired"] = stats.shotsFired;
    s["hits"] = stats.hits;
    s["targetsBroken"] = stats.targetsBroken;
    s["lastHit"] = stats.hasLastHit ? nlohmann::json(Vec(stats.lastHit)) : nlohmann::json();
    // Without world values the search falls back to the name "Player". A player lacking a
    // CharacterController is reported as neither on foot nor grounded.
    if (GameObject* player = world.Find(WorldValues::Instance ? WorldValues::Instance->PlayerObjectName() : "Player")) {
        auto* cc = player->GetComponent<CharacterController>();
        s["player"] = {{"position", Vec(player->transform().position())},
                       {"onFoot", cc && cc->enabled()},
                       {"grounded", cc && cc->isGrounded()},
                       {"parent", player->transform().parent() ? nlohmann::json(player->transform().parent()->gameObject().name)
                                                               : nlohmann::json()}};
    }
    if (UnderWaterVolume* v = UnderWaterVolume::Instance.get()) {
        s["underWater"] = v->PlayerIsUnderWater();
        s["waterHeight"] = v->Cross().y;
    }
    // Dumping and parsing again converts the ordered object to the plain json type returned, whose
    // keys are sorted. Numbers that are not finite come out as null.
    return nlohmann::json::parse(s.dump());
}

}  // namespace brisko
