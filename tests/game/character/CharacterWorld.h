// A headless world with ground, a main camera and one character with the motor, probe and
// capsule, stepped with exact frame times.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/render/Camera.h"
#include "game/character/GroundCheck.h"
#include "game/character/RobloxController.h"

namespace brisko::test {

/// Capsule 1.8 high with its feet 0.82 below the object's position, so the 0.92 probe
/// reaches 0.1 below the feet.
constexpr float kFeet = 0.82f;

struct CharacterWorld {
    World w;
    GameObject* camera = nullptr;
    GameObject* player = nullptr;
    CharacterController* mover = nullptr;
    GroundCheck* probe = nullptr;
    RobloxController* motor = nullptr;

    CharacterWorld() {
        camera = w.CreateGameObject("Main Camera");
        camera->tag = "MainCamera";
        camera->AddComponent<Camera>();
    }

    BoxCollider* AddBox(const std::string& name, Vector3 center, Vector3 size) {
        GameObject* go = w.CreateGameObject(name);
        go->transform().SetPosition(center);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        return box;
    }
    /// A floor whose top is at y = top.
    BoxCollider* AddFloor(float top = 0, Vector3 size = {200, 1, 200}, Vector3 at = {}) {
        return AddBox("Floor", Vector3{at.x, top - size.y / 2, at.z}, size);
    }

    void AddPlayer(Vector3 feet, bool enableProbe = true) {
        player = w.CreateGameObject("Player");
        player->tag = "Player";
        player->transform().SetPosition(feet + Vector3{0, kFeet, 0});
        mover = player->AddComponent<CharacterController>();
        mover->SetHeight(1.8f);
        mover->SetRadius(0.35f);
        mover->SetCenter(Vector3{0, 0.08f, 0});
        probe = player->AddComponent<GroundCheck>();
        nlohmann::json f = {{"_controller", "Player"}};
        ReadFields(*probe, f);
        motor = player->AddComponent<RobloxController>();
        nlohmann::json m = {{"_controller", "Player"}, {"_groundCheck", "Player"}};
        ReadFields(*motor, m);
        if (enableProbe) probe->SetEnabled(true);
    }

    static void ReadFields(Component& c, nlohmann::json& data) { ApplyFields(c, data); }

    void Frame(double dt = 1.0 / 60) { w.Frame(dt); }
    void Run(double seconds, double dt = 1.0 / 60) {
        const int n = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < n; ++i) Frame(dt);
    }
    /// Lets the character settle onto the floor.
    void Settle() { Run(0.5); }
    Vector3 feet() const { return player->transform().position() - Vector3{0, kFeet, 0}; }
    float heading() const { return player->transform().eulerAngles().y; }
    void SetCameraHeading(float deg) { camera->transform().SetRotation(Quaternion::Euler(0, deg, 0)); }
};

}  // namespace brisko::test
