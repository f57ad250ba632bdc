/*
 * Opens the SDL window with its OpenGL context and turns SDL events into engine input. PumpEvents
 * first clears the last frame's state, then passes each queued event to Handle and after it to
 * onEvent. Handle writes the shared PlatformInput and, in builds with the input system and when a
 * world is given, feeds that world's devices as well. Positions are converted to drawable pixels
 * with y up on the way. Gamepads are tracked in two maps under SDL's instance id: the open SDL
 * handle, and the engine device that stands for it.
 */
#include "engine/platform/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <map>

#include "engine/core/Log.h"
#include "engine/platform/KeyNames.h"

#ifdef BRISKO_HAS_INPUT
#include "engine/input/Cursor.h"
#include "engine/input/InputSystem.h"
#endif

namespace brisko {

// Only these: the audio device opens (and closes) its own subsystem.
constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

// Returns null with the reason in error when SDL, the window or the context cannot be made. On
// success the context is current and PlatformInput already holds the drawable size, before any
// event is pumped.
std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string& error) {
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        error = std::string("SDL could not start: ") + SDL_GetError();
        return nullptr;
    }
    // Without a display SDL falls back to an invisible window; a player would see nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // The invisible drivers are refused only when SDL fell back to them by itself. A non-empty
    // SDL_VIDEODRIVER counts as a deliberate choice and is let through, so a run without a screen
    // can still ask for one.
    if (driver && (!chosen || !*chosen) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(kSubsystems);
        error = "there is no display to open a window on (DISPLAY is not set)";
        return nullptr;
    }
#ifdef __EMSCRIPTEN__
    // WebGL2 is OpenGL ES 3.0.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    // SDL reads the GL attributes when it creates the window and the context, so they must all be
    // set before SDL_CreateWindow; set later, they would not affect this window.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Both hints stop SDL from making touch events out of the mouse and mouse events out of
    // touches. With them on, one finger would arrive twice, as a touch and as a left button.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
#ifdef __EMSCRIPTEN__
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;  // the canvas at the device's pixel ratio
#endif
    std::unique_ptr<Window> w(new Window());
    w->_window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  options.width, options.height, flags);
    if (!w->_window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    w->_context = SDL_GL_CreateContext(w->_window);
    if (!w->_context) {
        error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
        SDL_DestroyWindow(w->_window);
        w->_window = nullptr;
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    // The swap interval belongs to the current context, so the context is made current first. An
    // interval of 1 waits for the display's refresh, 0 swaps at once.
    SDL_GL_MakeCurrent(w->_window, w->_context);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    // The size is read back in pixels rather than taken from the options, since the drawable can
    // be larger than the window on high-density screens.
    SDL_GL_GetDrawableSize(w->_window, &w->_width, &w->_height);
    auto& in = PlatformInput::Get();
    in.windowWidth = w->_width;
    in.windowHeight = w->_height;
    // SDL sends SDL_TEXTINPUT only while text input is on; without this call textThisFrame would
    // stay empty.
    SDL_StartTextInput();
    // A touch screen present at start makes this a touch device.
    if (SDL_GetNumTouchDevices() > 0) Application::SetTouchScreen(true);
    return w;
}

// The context goes before the window it was made for, and the gamepads are closed before their
// subsystem is shut down.
Window::~Window() {
    if (_context) SDL_GL_DeleteContext(_context);
    if (_window) SDL_DestroyWindow(_window);
    for (auto& [id, pad] : _pads) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
    SDL_QuitSubSystem(kSubsystems);
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(_window); }

// Meant to run once per frame: a second call would clear the presses and text gathered by the
// first before anyone read them. A null world still updates PlatformInput, but no input devices.
void Window::PumpEvents(World* world) {
    PlatformInput::Get().BeginFrame();
#ifdef BRISKO_HAS_INPUT
    // Game code asks for a locked cursor (hidden, relative motion only) while it steers a camera.
    const bool lock = Cursor::lockState == CursorLockMode::Locked;
    // SDL is told only when the wish changes; _relativeMouse remembers the mode last asked for.
    if (lock != _relativeMouse) {
        SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE);
        _relativeMouse = lock;
    }
#endif
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        Handle(e, world);
        if (onEvent) onEvent(e);
    }
}

void Window::Handle(const SDL_Event& e, World* world) {
    auto& in = PlatformInput::Get();
    // Flips y from SDL's top-down to bottom-up: with a height of 720, y = 700 becomes 20. It
    // expects drawable pixels, so callers scale by sy first.
    auto toUp = [&](float x, float y) { return Vector2{x, float(_height) - y}; };
    // Window coordinates to drawable pixels (they differ on high-density screens).
    int ww = 1, wh = 1;
    SDL_GetWindowSize(_window, &ww, &wh);
    // With a window 800 wide and a drawable of 1600, sx is 2 and a mouse x of 100 becomes 200. A
    // window size of zero falls back to a scale of 1 instead of dividing by it.
    float sx = ww > 0 ? float(_width) / ww : 1, sy = wh > 0 ? float(_height) / wh : 1;
#ifdef BRISKO_HAS_INPUT
    InputSystem* input = world ? &InputSystem::Ensure(*world) : nullptr;
#endif
    switch (e.type) {
        // Closing is only noted here; the window stays open and usable until its owner destroys
        // it.
        case SDL_QUIT: _closeRequested = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                // Asks for the drawable size anew, because the event carries window units. SDL can
                // send both events for one resize; the second just stores the same size again.
                SDL_GL_GetDrawableSize(_window, &_width, &_height);
                in.windowWidth = _width;
                in.windowHeight = _height;
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                _closeRequested = true;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                Application::focusChanged().Invoke(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            }
#ifdef BRISKO_HAS_INPUT
            // Keys let go while another window has the focus send no key-up here, so without this
            // they would stay held.
            if (input && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input->keyboard().ReleaseAll();
#endif
            break;
        case SDL_MOUSEMOTION: {
            Vector2 p = toUp(e.motion.x * sx, e.motion.y * sy);
            // Movement needs only the scale and a sign change, not the height: 5 units down at sy
            // = 2 gives -10.
            Vector2 d{e.motion.xrel * sx, -e.motion.yrel * sy};
            in.mousePosition = p;
            // Added up, since several motion events can arrive in one frame; the position simply
            // keeps the last one.
            in.mouseDelta += d;
#ifdef BRISKO_HAS_INPUT
            if (input) input->mouse().Move(p, d);
            if (input && _mouseFingerDown) input->touchscreen().MoveTouch(kMouseFinger, p);
#endif
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            // Index into the three-button arrays of PlatformInput. Side buttons give -1 and are
            // left out there, though the input system still gets them below.
            int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                  : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
            in.mousePosition = toUp(e.button.x * sx, e.button.y * sy);
            if (b >= 0) {
                in.mouseDown[b] = down;
                (down ? in.mousePressedThisFrame : in.mouseReleasedThisFrame)[b] = true;
            }
#ifdef BRISKO_HAS_INPUT
            // Touch play on a desktop: the left button is a finger, not a mouse button.
            if (input && Application::mouseAsFinger() && e.button.button == SDL_BUTTON_LEFT) {
                auto& ts = input->touchscreen();
                // _mouseFingerDown makes begin and end come in pairs: a press while the finger is
                // down, or a release without one, does nothing. PlatformInput has already recorded
                // the button above, so its readers still see a mouse click; only the input
                // system's mouse button is skipped.
                if (down && !_mouseFingerDown) _mouseFingerDown = ts.BeginTouch(kMouseFinger, in.mousePosition);
                else if (!down && _mouseFingerDown) _mouseFingerDown = !ts.EndTouch(kMouseFinger);
                break;
            }
            if (input) {
                MouseButton mb = e.button.button == SDL_BUTTON_LEFT    ? MouseButton::Left
                               : e.button.button == SDL_BUTTON_RIGHT   ? MouseButton::Right
                               : e.button.button == SDL_BUTTON_MIDDLE  ? MouseButton::Middle
                               : e.button.button == SDL_BUTTON_X1      ? MouseButton::Back
                                                                       : MouseButton::Forward;
                input->mouse().SetButton(mb, down);
            }
#endif
            break;
        }
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports reversed signs, which this undoes. One notch of y = 1 gives
            // 120, and y = -1 from a flipped wheel gives 120 too.
            float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            Vector2 amount{e.wheel.x * 120.0f * flip, e.wheel.y * 120.0f * flip};
            in.scroll += amount.y;
#ifdef BRISKO_HAS_INPUT
            if (input) input->mouse().Scroll(amount);
#endif
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            // The first press sets the flag and held-key repeats are counted apart, so a text
            // field that deletes while the key is held has to read both.
            if (down && e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) {
                if (e.key.repeat)
                    ++in.backspaceRepeats;
                else
                    in.backspaceThisFrame = true;
            }
            // Tested before repeats are dropped below, so a held Enter sets the flag again in
            // later frames.
            if (down && (e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER))
                in.enterThisFrame = true;
            // From here on only real presses and releases pass, so a held key reaches the keyboard
            // device once.
            if (e.key.repeat) break;
#ifdef BRISKO_HAS_INPUT
            auto name = KeyNameForScancode(e.key.keysym.scancode);
            if (input && !name.empty()) input->keyboard().SetKey(name, down);
#endif
            break;
        }
        case SDL_TEXTINPUT:
            // Appended, because one frame can bring several text events. The text is UTF-8, so a
            // character may take more than one byte.
            in.textThisFrame += e.text.text;
#ifdef BRISKO_HAS_INPUT
            if (input) input->keyboard().Type(e.text.text);
#endif
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Normalised touch coordinates, y down.
            Vector2 p{e.tfinger.x * _width, (1 - e.tfinger.y) * _height};
            // Keeps the low 30 bits of SDL's 64-bit finger id, so the result fits an int and is
            // never negative.
            int id = int(e.tfinger.fingerId & 0x3fffffff);
            auto it = std::find_if(in.touches.begin(), in.touches.end(), [&](auto& t) { return t.id == id; });
            if (e.type == SDL_FINGERDOWN) {
                if (it == in.touches.end()) in.touches.push_back({id, p, true});
            } else if (it != in.touches.end()) {
                it->position = p;
                // The entry is kept with its final position until the next BeginFrame, so readers
                // get to see the lift.
                if (e.type == SDL_FINGERUP) it->down = false;
            }
#ifdef BRISKO_HAS_INPUT
            if (input) {
                auto& ts = input->touchscreen();
                if (e.type == SDL_FINGERDOWN) ts.BeginTouch(id, p);
                else if (e.type == SDL_FINGERMOTION) ts.MoveTouch(id, p);
                else ts.EndTouch(id);
            }
#endif
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // Here "which" is a device index that is only good for opening the pad; later events
            // carry the instance id. The maps therefore use the id read from the opened pad.
            SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
            if (!pad) break;
            int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            _pads[id] = pad;
#ifdef BRISKO_HAS_INPUT
            if (input) _padDevice[id] = input->AddGamepad("Gamepad", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "Gamepad").deviceId();
#endif
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            int id = e.cdevice.which;
            // Here "which" is already the instance id. A pad that could not be opened was never
            // stored, so the lookup may find nothing.
            if (auto it = _pads.find(id); it != _pads.end()) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
                _pads.erase(it);
            }
#ifdef BRISKO_HAS_INPUT
            if (auto it = _padDevice.find(id); it != _padDevice.end()) {
                if (input) input->RemoveDevice(it->second);
                _padDevice.erase(it);
            }
#endif
            break;
        }
#ifdef BRISKO_HAS_INPUT
        // A change on one axis re-reads both sticks and both triggers, as each stick is set as an
        // x and y pair. Raw values run from -32768 to 32767: 16384 gives about 0.5, and -32768
        // gives slightly less than -1, which the clamp brings back to -1.
        case SDL_CONTROLLERAXISMOTION: {
            auto it = _padDevice.find(e.caxis.which);
            if (!input || it == _padDevice.end()) break;
            auto* pad = dynamic_cast<Gamepad*>(input->FindDevice(it->second));
            if (!pad) break;
            // The lookup cannot add an empty entry: ids enter _padDevice only after _pads, and
            // both are erased on removal.
            auto* sdlPad = static_cast<SDL_GameController*>(_pads[e.caxis.which]);
            auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(sdlPad, a) / 32767.0f; };
            // Stick y is down-positive in SDL; the engine's +y is up.
            pad->SetLeftStick({std::clamp(axis(SDL_CONTROLLER_AXIS_LEFTX), -1.0f, 1.0f),
                               std::clamp(-axis(SDL_CONTROLLER_AXIS_LEFTY), -1.0f, 1.0f)});
            pad->SetRightStick({std::clamp(axis(SDL_CONTROLLER_AXIS_RIGHTX), -1.0f, 1.0f),
                                std::clamp(-axis(SDL_CONTROLLER_AXIS_RIGHTY), -1.0f, 1.0f)});
            pad->SetLeftTrigger(std::clamp(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT), 0.0f, 1.0f));
            pad->SetRightTrigger(std::clamp(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0.0f, 1.0f));
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            auto it = _padDevice.find(e.cbutton.which);
            if (!input || it == _padDevice.end()) break;
            auto* pad = dynamic_cast<Gamepad*>(input->FindDevice(it->second));
            if (!pad) break;
            // Maps by SDL's button names to positions on the pad, A being the south button.
            // Buttons not listed, such as the guide button, are ignored by the lookup below.
            static const std::map<int, GamepadButton> buttons{
                {SDL_CONTROLLER_BUTTON_A, GamepadButton::South},
                {SDL_CONTROLLER_BUTTON_B, GamepadButton::East},
                {SDL_CONTROLLER_BUTTON_X, GamepadButton::West},
                {SDL_CONTROLLER_BUTTON_Y, GamepadButton::North},
                {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, GamepadButton::LeftShoulder},
                {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, GamepadButton::RightShoulder},
                {SDL_CONTROLLER_BUTTON_START, GamepadButton::Start},
                {SDL_CONTROLLER_BUTTON_BACK, GamepadButton::Select},
                {SDL_CONTROLLER_BUTTON_LEFTSTICK, GamepadButton::LeftStickPress},
                {SDL_CONTROLLER_BUTTON_RIGHTSTICK, GamepadButton::RightStickPress},
                {SDL_CONTROLLER_BUTTON_DPAD_UP, GamepadButton::DpadUp},
                {SDL_CONTROLLER_BUTTON_DPAD_DOWN, GamepadButton::DpadDown},
                {SDL_CONTROLLER_BUTTON_DPAD_LEFT, GamepadButton::DpadLeft},
                {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, GamepadButton::DpadRight}};
            if (auto b = buttons.find(e.cbutton.button); b != buttons.end())
                pad->SetButton(b->second, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
#endif
        default: break;
    }
    (void)world;
}

}  // namespace brisko
