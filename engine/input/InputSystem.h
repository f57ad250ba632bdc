// The input system of a world: its devices, the queue of their changes, and the input
// pass of the frame loop that applies them and runs the actions.
//
//   auto& input = InputSystem::Ensure(world);     // adds the system on first use
//   input.keyboard().Press("w");                  // platform events or a test
//   world.Frame(dt);                              // input pass: actions see "w" down
//
// A keyboard, a mouse and a touchscreen always exist; gamepads come and go with
// AddGamepad / RemoveDevice. On-screen controls write into shared virtual devices by
// control path (SendValueToControl("<Gamepad>/leftStick", ...)).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/Devices.h"

namespace brisko {

/// Told of every control change an input pass applies (the action layer).
class IInputObserver {
public:
    virtual ~IInputObserver() = default;
    virtual void ControlChanged(InputDevice& device, int control) = 0;
    /// A device was added or is about to go.
    virtual void DevicesChanged() {}
    /// Before the pass applies its first change, and after the last.
    virtual void PassBegin() {}
    virtual void PassEnd() {}
    /// The system is being destroyed; forget it.
    virtual void SystemDestroyed() {}
};

class InputSystem : public WorldSystem {
public:
    InputSystem();
    ~InputSystem() override;

    /// The world's input system, added on first use.
    static InputSystem& Ensure(World& world);
    static InputSystem* Of(World& world);
    /// The input system of World::Current(), or null.
    static InputSystem* Current();

    Keyboard& keyboard() { return *_keyboard; }
    Mouse& mouse() { return *_mouse; }
    Touchscreen& touchscreen() { return *_touchscreen; }

    /// A gamepad plugged in; layout "Gamepad", "XInputController" or "DualShockGamepad".
    Gamepad& AddGamepad(std::string layout = "Gamepad", std::string name = "Gamepad");
    /// Unplugs a device: its controls return to rest in the next input pass, after which
    /// the device is gone (drop references to it; keep its id instead). The keyboard,
    /// mouse and touchscreen cannot be removed. False for an unknown id.
    bool RemoveDevice(int deviceId);
    InputDevice* FindDevice(int deviceId) const;
    /// Every device not being removed, in the order added.
    std::vector<InputDevice*> devices() const;

    /// The virtual device of that layout that on-screen controls share, created on first
    /// use; null for an unknown layout.
    InputDevice* VirtualDevice(std::string_view layout);
    /// Writes an on-screen control's value to "<Layout>/control" of the virtual device of
    /// that layout. False, with error set, for a bad path or a value of the wrong kind.
    bool SendValueToControl(std::string_view controlPath, InputValue value, std::string* error = nullptr);

    /// The input pass: applies every queued change in order, telling the observers.
    /// Changes queued by callbacks during the pass wait for the next pass.
    void Update(double unscaledTime);
    /// Number of passes run; time of the latest.
    uint64_t passCount() const { return _pass; }
    double passTime() const { return _passTime; }
    bool inPass() const { return _inPass; }

    /// Raised in the input pass when a device is actuated (a button pressed, a stick or
    /// the pointer moved), at most once per device and pass.
    Event<int> onDeviceActuated;

    void AddObserver(IInputObserver* o);
    void RemoveObserver(IInputObserver* o);

    /// The last actuated pointer / gamepad (the mouse / the first gamepad when none was).
    Pointer* currentPointer() const;
    Gamepad* currentGamepad() const;

    void Input(World& world) override;

private:
    friend class InputDevice;
    struct Queued {
        enum class Kind { Control, Text, Touch } kind = Kind::Control;
        int device = 0;
        int control = -1;
        InputValue value;
        std::string text;
        int touchId = 0;
        TouchPhase phase = TouchPhase::None;
    };
    template <class T>
    T& Adopt(std::unique_ptr<T> device);
    void Push(Queued q) { _queue.push_back(std::move(q)); }
    void NotifyDevicesChanged();

    std::vector<std::unique_ptr<InputDevice>> _devices;
    std::vector<Queued> _queue;
    std::vector<IInputObserver*> _observers;
    Keyboard* _keyboard = nullptr;
    Mouse* _mouse = nullptr;
    Touchscreen* _touchscreen = nullptr;
    int _nextId = 1;
    int _lastPointer = 0, _lastGamepad = 0;
    uint64_t _pass = 0;
    double _passTime = 0;
    bool _inPass = false;
};

}  // namespace brisko
