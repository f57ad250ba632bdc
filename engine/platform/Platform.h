// What the program runs on: the runtime kind, the persistent data folder, opening links,
// and the pointer and keyboard state of this frame as the window's event pump saw it.
// Links no SDL; the window lives in Window.h.
#pragma once

#include "engine/core/Event.h"

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace brisko {

enum class RuntimeKind { Desktop, Headless, Server };
const char* ToString(RuntimeKind kind);

/// The program as the platform sees it.

class Application {
public:
    static RuntimeKind runtimeKind();
    static void SetRuntimeKind(RuntimeKind kind);
    static bool IsHeadless() { return runtimeKind() != RuntimeKind::Desktop; }
    /// The folder for saves and preferences ($BRISKO_DATA_DIR, $XDG_DATA_HOME/brisko or
    /// ~/.local/share/brisko).
    static std::filesystem::path PersistentDataPath();
    /// Opens a link in the browser: http(s) links only, handed to xdg-open as an argument
    /// (no shell). Headless runs only log it. False when the link was refused or the
    /// launcher could not start.
    static bool OpenURL(const std::string& url);
    /// Whether OpenURL would hand this link on (scheme http or https, no control characters).
    static bool IsOpenableUrl(const std::string& url);
    /// Whether the program is played by touch: the window found a touch screen, or the
    /// player asked for touch play (--touch).
    static bool touchScreen();
    static void SetTouchScreen(bool present);
    /// Touch play on a desktop: the window turns the left mouse button and its drags into
    /// one finger on the touchscreen.
    static bool mouseAsFinger();
    static void SetMouseAsFinger(bool on);
    /// The language the device reports ("en", "ru-RU"), empty when it reports none; the
    /// browser build sets it from the browser.
    static const std::string& systemLanguage();
    static void SetSystemLanguage(std::string language);
    /// Raised when the window loses (false) or regains (true) the input focus.
    static Event<bool>& focusChanged();
};

struct TouchPoint {
    int id = 0;
    Vector2 position;  // window pixels, y up
    bool down = true;
};

/// Pointer and keyboard state of the current frame, in window pixels with y up (the
/// canvas convention). Written by the window's event pump (or a test), read by the widget
/// layer and simple camera controls.
struct PlatformInput {
    Vector2 mousePosition;
    Vector2 mouseDelta;
    bool mouseDown[3] = {false, false, false};  // left, right, middle
    bool mousePressedThisFrame[3] = {false, false, false};
    bool mouseReleasedThisFrame[3] = {false, false, false};
    float scroll = 0;  // 120 per notch, +y away from the user
    std::vector<TouchPoint> touches;
    std::string textThisFrame;
    bool backspaceThisFrame = false;
    /// Held-key repeats of backspace this frame (the devices see only the first press).
    int backspaceRepeats = 0;
    bool enterThisFrame = false;
    int windowWidth = 1280, windowHeight = 720;

    /// Clears the per-frame parts (deltas, presses, text) before the next pump.
    void BeginFrame();
    static PlatformInput& Get();
};

}  // namespace brisko
