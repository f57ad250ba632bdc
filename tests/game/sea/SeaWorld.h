// A headless world with an ocean, its wave clock and scene-style field setting.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/render/Material.h"
#include "game/sea/ocean/Ocean.h"
#include "game/sea/ocean/WaveTimeController.h"

namespace brisko::test {

constexpr double kStep = 0.02;  // one physics step per frame

// References to objects are given by name or path, such as "Ship/Keel", so create the named
// objects before calling this.
inline void SetFields(Component& c, nlohmann::json data) { ApplyFields(c, std::move(data)); }

inline nlohmann::json Wave(float dx, float dy, float steepness, float wavelength, float speed) {
    return {{"direction", {dx, dy}}, {"steepness", steepness}, {"wavelength", wavelength}, {"speed", speed}};
}

// The tolerance applies to each axis on its own, not to the distance; a tolerance of 0 asks for
// equal values.
inline void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The raw pointers refer to objects living in w and must not be used after it is gone.
struct SeaWorld {
    World w;
    GameObject* clockObject = nullptr;
    WaveTimeController* clock = nullptr;
    GameObject* oceanObject = nullptr;
    Ocean* ocean = nullptr;

    /// An ocean whose three waves are given; a flat sea at height 8 by default.
    explicit SeaWorld(nlohmann::json waves = nullptr, bool withClock = true) {
        // The clock comes first because the ocean's field refers to it by name below. Without one,
        // clock stays null and the field is set to null.
        if (withClock) {
            clockObject = w.CreateGameObject("WaveClock");
            clock = clockObject->AddComponent<WaveTimeController>();
        }
        oceanObject = w.CreateGameObject("Ocean");
        ocean = oceanObject->AddComponent<Ocean>();
        nlohmann::json f = {{"_waveTimeController", withClock ? nlohmann::json("WaveClock") : nlohmann::json()}};
        // The default null is no array, so the ocean keeps its own wave values. An array must hold
        // three waves; further entries are ignored.
        if (waves.is_array()) {
            f["_waveA"] = waves[0];
            f["_waveB"] = waves[1];
            f["_waveC"] = waves[2];
        }
        SetFields(*ocean, f);
    }

    GameObject* At(const std::string& name, Vector3 p) {
        GameObject* go = w.CreateGameObject(name);
        go->transform().SetPosition(p);
        return go;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Frame(kStep);
    }
};

}  // namespace brisko::test
