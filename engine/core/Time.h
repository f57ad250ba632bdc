// Clocks of the current world. Inside a physics step deltaTime is the step length.
#pragma once

#include <cstdint>

namespace brisko {

struct TimeState {
    double time = 0;               // scaled, seconds since the world started
    double unscaledTime = 0;
    double fixedTime = 0;
    double levelLoadTime = 0;      // time at the last scene load
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    /// A long frame is cut to this, so a stall never runs hundreds of physics steps.
    float maximumDeltaTime = 1.0f / 3.0f;
    uint64_t frameCount = 0;
    bool inFixedStep = false;
};

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static float time();
    static float unscaledTime();
    static float timeSinceLevelLoad();
    static uint64_t frameCount();
    static float timeScale();
    static void SetTimeScale(float scale);
    static void SetFixedDeltaTime(float step);
    static TimeState& state();
};

}  // namespace brisko
