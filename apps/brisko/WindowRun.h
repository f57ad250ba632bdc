// The game in a window: SDL2 window, renderer, widgets, and the frame loop until the
// window closes (or N frames with an optional screenshot of the last one).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class Window;
class RenderSystem;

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

/// The window, its renderer and the widgets' input, added to a world; the renderer's GL
/// objects go when it is destroyed, before the window closes.
class GameWindow {
public:
    /// Null, with the reason logged, when the window or the renderer cannot start.
    static std::unique_ptr<GameWindow> Open(World& world, int width, int height, bool vsync);
    ~GameWindow();
    Window& window() { return *_window; }
    RenderSystem& render() { return *_render; }

private:
    GameWindow() = default;
    std::unique_ptr<Window> _window;
    RenderSystem* _render = nullptr;
};

/// Exit code: 0 when the run ended normally, 1 when the window, the renderer or the
/// screenshot failed (with the reason logged).
int RunWindowed(World& world, const WindowRunOptions& options, const std::atomic<bool>& quit);

}  // namespace brisko
