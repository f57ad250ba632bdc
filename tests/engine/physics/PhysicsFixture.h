// Small scenes for the physics tests: boxes, a capsule mover standing on its feet, and a
// component that writes down the trigger and collision callbacks it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace brisko::test {

struct EventLog : Component {
    std::vector<std::string> events;
    void OnTriggerEnter(Collider& other) override { events.push_back("enter " + other.name()); }
    void OnTriggerExit(Collider& other) override { events.push_back("exit " + other.name()); }
    void OnCollisionEnter(Collision& c) override { events.push_back("hit " + c.gameObject->name); }
    void OnCollisionExit(Collision& c) override { events.push_back("part " + c.gameObject->name); }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

/// A headless world with builders; tables of cases make one per case.
struct Stage {
    World world;
    static constexpr float kStep = 0.02f;

    BoxCollider* Box(const std::string& name, Vector3 position, Vector3 size, bool trigger = false,
                     Vector3 euler = {}) {
        GameObject* go = world.CreateGameObject(name);
        go->transform().SetPosition(position);
        go->transform().SetEulerAngles(euler);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return box;
    }
    /// A floor whose top is at height y.
    BoxCollider* Floor(float y = 0, float thickness = 1, float extent = 40) {
        return Box("Floor", {0, y - thickness / 2, 0}, {extent, thickness, extent});
    }
    /// A mover whose object's position is at its feet (capsule centre one unit up).
    CharacterController* Character(Vector3 feet, const std::string& name = "Player") {
        GameObject* go = world.CreateGameObject(name);
        go->tag = "Player";
        go->transform().SetPosition(feet);
        auto* cc = go->AddComponent<CharacterController>();
        cc->SetCenter({0, 1, 0});
        return cc;
    }
    /// Drops the mover onto what is below it.
    static void Settle(CharacterController* cc) {
        for (int i = 0; i < 40; ++i) cc->Move({0, -0.5f, 0});
    }
    static Vector3 Feet(CharacterController* cc) { return cc->transform().position(); }
};

class PhysicsFixture : public ::testing::Test, public Stage {};

}  // namespace brisko::test
