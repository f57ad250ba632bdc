// The game window: SDL2 with a resizable OpenGL 3.3 core context, and the event pump that
// feeds the platform input state and the input devices.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Platform.h"

struct SDL_Window;
union SDL_Event;

namespace brisko {

struct WindowOptions {
    std::string title = "Brisko";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool vsync = true;
};

class Window {
public:
    /// Null with error set when SDL or the GL context cannot start.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Size of the drawable area in pixels.
    int width() const { return _width; }
    int height() const { return _height; }
    bool closeRequested() const { return _closeRequested; }
    void RequestClose() { _closeRequested = true; }
    void SwapBuffers();
    /// Reads every pending event into PlatformInput (and the world's input devices).
    void PumpEvents(World* world);
    /// Hands each SDL event to this hook too (the widget layer's text input, for one).
    std::function<void(const SDL_Event&)> onEvent;
    SDL_Window* handle() const { return _window; }
    /// The GL context is current on the calling thread after Create.
    void* glContext() const { return _context; }

private:
    Window() = default;
    void Handle(const SDL_Event& e, World* world);
    SDL_Window* _window = nullptr;
    void* _context = nullptr;
    int _width = 0, _height = 0;
    bool _closeRequested = false;
    bool _relativeMouse = false;
    // The finger the mouse plays in touch play; real finger ids stay below it.
    static constexpr int kMouseFinger = 0x40000000;
    bool _mouseFingerDown = false;
    std::map<int, void*> _pads;      // SDL game controllers by joystick instance id
    std::map<int, int> _padDevice;   // input device id by joystick instance id
};

/// Pumps the window's events in the frame loop's platform-events pass.
class WindowSystem : public WorldSystem {
public:
    explicit WindowSystem(Window& window) : _window(window) {}
    void PlatformEvents(World& world) override { _window.PumpEvents(&world); }
    Window& window() { return _window; }

private:
    Window& _window;
};

}  // namespace brisko
