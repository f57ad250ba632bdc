// The game in a window: SDL2 window, renderer, widgets, and the frame loop until the
// window closes (or N frames with an optional screenshot of the last one).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/Engine.h"

namespace brisko {

struct WindowRunOptions {
    std::optional<int> frames;  // run exactly this many frames of 1/60 s, as fast as possible
    std::string screenshot;     // PNG of the last frame
    int width = 1280;
    int height = 720;
    /// Frames paced at 60 a second even when counted (a networked run keeps real time).
    bool realTime = false;
    std::optional<double> seconds;  // stop after this much real time
    std::function<void()> afterFrame;  // called after every frame
};

/// Exit code: 0 when the run ended normally, 1 when the window, the renderer or the
/// screenshot failed (with the reason logged).
int RunWindowed(World& world, const WindowRunOptions& options, const std::atomic<bool>& quit);

}  // namespace brisko
