// Input devices: keyboard, mouse, gamepads, touchscreen and the virtual devices that
// on-screen controls feed. Tests drive them through the same calls the platform layer
// makes for its window events.
//
// Every call below changes the device's latest state at once and queues the change; the
// frame loop's input pass (InputSystem::Update) then applies the queued changes in order,
// which is when actions see them and their callbacks fire. So a press and a release
// between two frames still reach the actions as a press and a release.
//
// Coordinates: pointer positions are pixels from the lower-left corner of the screen,
// y up (the UI's canvas convention); a delta of +y is a move up. The platform converts
// window coordinates (y down) before calling in. Scroll is on a scale of 120 per wheel
// notch (+y away from the user).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/input/InputValue.h"
#include "engine/input/Layouts.h"

namespace brisko {

class InputSystem;

/// A button counts as pressed from this actuation on (analog triggers, on-screen buttons).
constexpr float kDefaultPressPoint = 0.5f;

enum class TouchPhase { None, Began, Moved, Stationary, Ended, Canceled };
const char* ToString(TouchPhase phase);

class InputDevice {
public:
    virtual ~InputDevice();
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    /// Unique within the system, from 1, never reused.
    int deviceId() const { return _id; }
    /// "Keyboard", "Mouse", "Touchscreen", "Gamepad", "XInputController", ...
    const std::string& layout() const { return _layout; }
    const std::string& name() const { return _name; }
    /// Created for on-screen controls rather than for real hardware.
    bool isVirtual() const { return _virtual; }
    InputSystem& system() const { return *_system; }
    /// Whether the device is of this layout or descends from it ("Mouse" is a "Pointer").
    bool IsA(std::string_view layout) const;

    /// Controls of the device (its layout's and its bases'), in layout order.
    const std::vector<ControlLayout>& controls() const { return _controls; }
    /// Index of a control ("w", "leftStick"), or -1.
    int ControlIndex(std::string_view name) const;
    bool HasControl(std::string_view path) const;

    /// The value of a control as of the last input pass; sub-controls of vectors
    /// ("leftStick/x", "dpad/up") are derived. Empty for an unknown control.
    std::optional<InputValue> ReadControl(std::string_view path) const;
    /// Sets a control by path (buttons 0 or 1, axes, vectors; "dpad/up" sets half of the
    /// dpad). A delta control (pointer delta, scroll) adds the value to this frame's sum.
    /// False for an unknown control or a value of the wrong kind.
    bool SetControl(std::string_view path, InputValue value);
    /// The value of control `index` as of the last input pass.
    InputValue ValueAt(int index) const { return _frame[static_cast<size_t>(index)]; }

    /// Pressed as of the last input pass, and whether it went down or up in that pass.
    bool IsPressed(std::string_view control) const;
    bool WasPressedThisFrame(std::string_view control) const;
    bool WasReleasedThisFrame(std::string_view control) const;

    /// Unscaled time of the input pass that last saw the device actuated (-1: never).
    double lastActuationTime() const { return _lastActuation; }

protected:
    InputDevice(InputSystem& system, std::string layout, std::string name, bool isVirtual);
    /// Sets control `index` to value (or, for a delta control, adds to the frame's sum).
    void Queue(int index, InputValue value);
    /// Latest value including queued changes, for the device's own bookkeeping.
    InputValue Latest(int index) const { return _latest[static_cast<size_t>(index)]; }

    /// Queues a typed text or a finger event, handed back in the input pass.
    void QueueText(std::string text);
    void QueueTouch(int touchId, TouchPhase phase, Vector2 position);
    /// Called by the input pass for this device's queued text and finger events, in order.
    virtual void OnTextEvent(const std::string& text) {}
    virtual void OnTouchEvent(int touchId, TouchPhase phase, Vector2 position) {}

private:
    friend class InputSystem;
    InputSystem* _system;
    int _id = 0;
    std::string _layout, _name;
    bool _virtual = false;
    std::vector<ControlLayout> _controls;
    std::vector<InputValue> _latest;   // state including queued changes
    std::vector<InputValue> _frame;    // state as of the last input pass
    std::vector<uint64_t> _pressedPass, _releasedPass;
    std::vector<bool> _deltaTouched;   // a delta control got an event in this pass
    double _lastActuation = -1.0;
    bool _removed = false;
};

/// The keyboard. Keys are named as the action documents spell them: "a".."z",
/// "digit0".."digit9", "space", "enter", "escape", "tab", "backspace", "leftShift",
/// "rightShift", "leftCtrl", "leftAlt", "upArrow", "downArrow", "leftArrow", "rightArrow",
/// "numpadEnter", "numpad0".."numpad9", "f1".."f12", ... (InputLayouts::KeyNames()).
/// "anyKey" is pressed while any key is.
class Keyboard : public InputDevice {
public:
    static Keyboard* current();

    /// False for a key name the keyboard does not have.
    bool SetKey(std::string_view key, bool down);
    bool Press(std::string_view key) { return SetKey(key, true); }
    bool Release(std::string_view key) { return SetKey(key, false); }
    /// Releases every held key (focus lost).
    void ReleaseAll();
    /// Text typed (UTF-8), delivered to onTextInput in the next input pass.
    void Type(std::string_view utf8);

    /// Text typed before the last input pass, and an event raised with it in that pass.
    const std::string& TextThisFrame() const { return _textThisFrame; }
    Event<std::string> onTextInput;

private:
    friend class InputSystem;
    Keyboard(InputSystem& system, bool isVirtual);
    void OnTextEvent(const std::string& text) override;
    int _anyKey = -1;
    int _held = 0;
    std::string _textThisFrame;
};

/// What a pointer is: position, delta and press. The mouse and the touchscreen are pointers.
class Pointer : public InputDevice {
public:
    /// The pointer used last (the mouse when none was).
    static Pointer* current();
    Vector2 position() const;
    /// Movement of the last frame (zero in a frame without movement).
    Vector2 delta() const;
    bool pressed() const { return IsPressed("press"); }

protected:
    using InputDevice::InputDevice;
};

enum class MouseButton { Left, Right, Middle, Forward, Back };

class Mouse : public Pointer {
public:
    static Mouse* current();

    /// Moves the cursor to position, reporting delta as the movement (the platform passes
    /// both: a locked cursor has a delta but keeps its position).
    void Move(Vector2 position, Vector2 delta);
    /// Moves by delta from the current position.
    void MoveBy(Vector2 delta);
    /// Puts the cursor somewhere without a movement.
    void WarpTo(Vector2 position);
    void SetButton(MouseButton button, bool down);
    void Press(MouseButton button) { SetButton(button, true); }
    void Release(MouseButton button) { SetButton(button, false); }
    /// Adds wheel movement; 120 per notch.
    void Scroll(Vector2 amount);
    void Scroll(float y) { Scroll(Vector2{0.0f, y}); }

    bool IsPressed(MouseButton button) const;
    bool WasPressedThisFrame(MouseButton button) const;
    bool WasReleasedThisFrame(MouseButton button) const;
    using InputDevice::IsPressed;
    using InputDevice::WasPressedThisFrame;
    using InputDevice::WasReleasedThisFrame;
    /// Wheel movement of the last frame.
    Vector2 scroll() const;
    static const char* ControlName(MouseButton button);

private:
    friend class InputSystem;
    Mouse(InputSystem& system, bool isVirtual);
};

/// One finger on the touchscreen.
struct Touch {
    int touchId = 0;
    Vector2 position;
    Vector2 startPosition;
    /// Movement since the previous input pass.
    Vector2 delta;
    TouchPhase phase = TouchPhase::None;
    double startTime = 0;
    bool isPrimary = false;
};

class Touchscreen : public Pointer {
public:
    static Touchscreen* current();

    /// A finger comes down; false when that id is already down.
    bool BeginTouch(int touchId, Vector2 position);
    /// A finger moves; false when that id is not down.
    bool MoveTouch(int touchId, Vector2 position);
    /// A finger lifts (or the system cancels it); false when that id is not down.
    bool EndTouch(int touchId, bool canceled = false);

    /// Fingers down as of the last input pass, in the order they came down; a finger
    /// lifted in that pass is still listed once, with phase Ended or Canceled.
    const std::vector<Touch>& touches() const { return _touches; }
    /// The finger that came down while no other was down, until it lifts.
    const Touch* primaryTouch() const;

    /// Finger tracking, raised in the input pass in the order things happened.
    Event<const Touch&> onFingerDown;
    Event<const Touch&> onFingerMove;
    Event<const Touch&> onFingerUp;

private:
    friend class InputSystem;
    Touchscreen(InputSystem& system, bool isVirtual);
    void OnTouchEvent(int touchId, TouchPhase phase, Vector2 position) override;
    void BeginPass();
    struct Live {
        int id;
        Vector2 position;
    };
    std::vector<Live> _down;        // latest, including queued events
    std::vector<Touch> _touches;    // as of the last input pass
    int _primaryLatest = -1;        // id of the primary finger, latest
    int _primary = -1;              // id of the primary finger, as of the last pass
    double _passTime = 0;
};

enum class GamepadButton {
    South, East, West, North, LeftShoulder, RightShoulder, Start, Select, LeftStickPress, RightStickPress,
    DpadUp, DpadDown, DpadLeft, DpadRight
};

class Gamepad : public InputDevice {
public:
    static Gamepad* current();

    void SetLeftStick(Vector2 v);
    void SetRightStick(Vector2 v);
    void SetLeftTrigger(float v);
    void SetRightTrigger(float v);
    void SetButton(GamepadButton button, bool down);
    bool IsPressed(GamepadButton button) const;
    using InputDevice::IsPressed;
    static const char* ControlName(GamepadButton button);

private:
    friend class InputSystem;
    Gamepad(InputSystem& system, std::string layout, std::string name, bool isVirtual);
};

}  // namespace brisko
