// Bounded polling for network tests: steps until a condition holds or a limit is reached
// (a frame count and a wall-clock bound), never sleeping.
#pragma once

#include <chrono>
#include <functional>

namespace brisko::nettest {

inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int maxSteps = 1000000,
                      double maxSeconds = 5.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        step();
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    return done();
}

/// Runs the step a fixed number of times (to show that something does not happen).
inline void PumpFor(const std::function<void()>& step, int steps) {
    for (int i = 0; i < steps; ++i) step();
}

}  // namespace brisko::nettest
