/*
 * Owns the input devices and applies their queued changes in one ordered pass per update, keeping
 * the values and press edges that the rest of the frame reads. Observers hear the pass begin, then
 * each control change, then the pass end. Added devices are announced at once, while removed ones
 * stay in the list until a pass has brought their controls to rest. A pass counter stamps presses
 * and releases, so an edge belongs to the pass that applied it.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace brisko {

// These three pointers stay valid for the system's whole life, because RemoveDevice refuses the
// devices behind them. The false marks them as not virtual.
InputSystem::InputSystem() {
    _keyboard = &Adopt(std::unique_ptr<Keyboard>(new Keyboard(*this, false)));
    _mouse = &Adopt(std::unique_ptr<Mouse>(new Mouse(*this, false)));
    _touchscreen = &Adopt(std::unique_ptr<Touchscreen>(new Touchscreen(*this, false)));
}

InputSystem::~InputSystem() {
    // The list is emptied before the calls, so an observer that removes itself in response does
    // not disturb the loop. The devices still exist at this point.
    auto observers = _observers;
    _observers.clear();
    for (auto* o : observers) o->SystemDestroyed();
}

// The id is set before observers are told. The returned reference survives growth of _devices,
// since the vector holds pointers to the devices.
template <class T>
T& InputSystem::Adopt(std::unique_ptr<T> device) {
    device->_id = _nextId++;
    T& ref = *device;
    _devices.push_back(std::move(device));
    NotifyDevicesChanged();
    return ref;
}

InputSystem& InputSystem::Ensure(World& world) {
    if (auto* s = world.GetSystem<InputSystem>()) return *s;
    return *world.AddSystem(std::make_unique<InputSystem>());
}

InputSystem* InputSystem::Of(World& world) { return world.GetSystem<InputSystem>(); }

// Null both when there is no current world and when that world has no input system; unlike Ensure,
// it creates nothing.
InputSystem* InputSystem::Current() {
    World* w = World::Current();
    return w ? Of(*w) : nullptr;
}

Gamepad& InputSystem::AddGamepad(std::string layout, std::string name) {
    if (!InputLayouts::IsA(layout, "Gamepad")) {
        Log::Warning("Input: {0} is not a gamepad layout; using Gamepad", layout);
        layout = "Gamepad";
    }
    return Adopt(std::unique_ptr<Gamepad>(new Gamepad(*this, std::move(layout), std::move(name), false)));
}

// Removal takes two steps: this queues rest values and marks the device, and the pass that applies
// them erases it. False for an unknown id, a built-in device or one already marked.
bool InputSystem::RemoveDevice(int deviceId) {
    InputDevice* d = FindDevice(deviceId);
    if (!d || d == _keyboard || d == _mouse || d == _touchscreen || d->_removed) return false;
    for (size_t i = 0; i < d->_controls.size(); ++i) {
        // Movement controls need no rest value, because each pass starts them from zero.
        if (d->_controls[i].isDelta) continue;
        bool vec = d->_controls[i].kind == ControlKind::Vector2;
        d->Queue(static_cast<int>(i), InputValue::RestOf(vec));
    }
    d->_removed = true;
    return true;
}

// Also finds devices marked as removed, which the pass needs to apply their last rest values.
// Callers that want live devices check _removed.
InputDevice* InputSystem::FindDevice(int deviceId) const {
    for (auto& d : _devices)
        if (d->_id == deviceId) return d.get();
    return nullptr;
}

std::vector<InputDevice*> InputSystem::devices() const {
    std::vector<InputDevice*> out;
    for (auto& d : _devices)
        if (!d->_removed) out.push_back(d.get());
    return out;
}

// Reuses a live virtual device of the same layout before creating one. Null for an unknown layout
// or one outside the families below.
InputDevice* InputSystem::VirtualDevice(std::string_view layout) {
    const DeviceLayout* l = InputLayouts::Find(layout);
    if (!l) return nullptr;
    for (auto& d : _devices)
        if (d->_virtual && !d->_removed && EqualsIgnoreCase(d->_layout, l->name)) return d.get();
    if (InputLayouts::IsA(l->name, "Gamepad"))
        return &Adopt(std::unique_ptr<Gamepad>(new Gamepad(*this, l->name, "OnScreen" + l->name, true)));
    if (InputLayouts::IsA(l->name, "Keyboard")) return &Adopt(std::unique_ptr<Keyboard>(new Keyboard(*this, true)));
    if (InputLayouts::IsA(l->name, "Touchscreen"))
        return &Adopt(std::unique_ptr<Touchscreen>(new Touchscreen(*this, true)));
    if (InputLayouts::IsA(l->name, "Pointer")) {
        // "<Pointer>" and "<Mouse>" on-screen controls share one virtual mouse.
        for (auto& d : _devices)
            if (d->_virtual && !d->_removed && d->_layout == "Mouse") return d.get();
        return &Adopt(std::unique_ptr<Mouse>(new Mouse(*this, true)));
    }
    return nullptr;
}

// The device is looked up before the control is checked, so a refused control or value may still
// leave a new virtual device behind. error may be null.
bool InputSystem::SendValueToControl(std::string_view controlPath, InputValue value, std::string* error) {
    auto path = ControlPath::Parse(controlPath, error);
    if (!path) return false;
    if (path->control.empty()) {
        if (error) *error = "control path \"" + std::string(controlPath) + "\" names no control";
        return false;
    }
    InputDevice* d = VirtualDevice(path->layout);
    if (!d) {
        if (error) *error = "no device layout " + path->layout;
        return false;
    }
    if (!d->SetControl(path->control, value)) {
        if (error)
            *error = "control path \"" + std::string(controlPath) + "\": no such control or a value of the wrong kind";
        return false;
    }
    return true;
}

// Adding twice has no effect, so an observer gets each notification once. The pointer is not
// owned: an observer must remove itself before it is destroyed.
void InputSystem::AddObserver(IInputObserver* o) {
    if (std::find(_observers.begin(), _observers.end(), o) == _observers.end()) _observers.push_back(o);
}

void InputSystem::RemoveObserver(IInputObserver* o) { std::erase(_observers, o); }

void InputSystem::NotifyDevicesChanged() {
    // Works on a copy, since a callback may add or remove observers. One removed by an earlier
    // callback is skipped; one added meanwhile waits for the next notification.
    auto observers = _observers;
    for (auto* o : observers)
        if (std::find(_observers.begin(), _observers.end(), o) != _observers.end()) o->DevicesChanged();
}

// Falls back to the built-in mouse when no pointer has been used yet or the last one is gone, so
// the result is not null.
Pointer* InputSystem::currentPointer() const {
    if (auto* d = dynamic_cast<Pointer*>(FindDevice(_lastPointer)); d && !d->_removed) return d;
    return _mouse;
}

// The last used gamepad may be virtual, but the fallback picks the first real one and otherwise
// gives null.
Gamepad* InputSystem::currentGamepad() const {
    if (auto* d = dynamic_cast<Gamepad*>(FindDevice(_lastGamepad)); d && !d->_removed) return d;
    for (auto& d : _devices)
        if (auto* g = dynamic_cast<Gamepad*>(d.get()); g && !d->_removed && !d->_virtual) return g;
    return nullptr;
}

void InputSystem::Input(World& world) { Update(world.time().unscaledTime); }

void InputSystem::Update(double unscaledTime) {
    // A callback that asks for an update during a pass gets none; nested passes would mix their
    // edges.
    if (_inPass) return;
    _inPass = true;
    ++_pass;
    _passTime = unscaledTime;
    std::vector<Queued> queue;
    // Changes queued by callbacks during this pass land in the emptied _queue and wait for the
    // next one.
    queue.swap(_queue);

    // A new frame's movement starts from zero: the sums being gathered, and what the
    // actions read while this pass applies its changes. Last frame's movement is
    // reported as stopped at the end of the pass unless the frame moved again.
    std::vector<std::pair<int, int>> moved;
    for (auto& d : _devices) {
        std::fill(d->_deltaTouched.begin(), d->_deltaTouched.end(), false);
        for (size_t i = 0; i < d->_controls.size(); ++i) {
            if (!d->_controls[i].isDelta) continue;
            d->_latest[i] = InputValue::RestOf(true);
            // Must be read before the reset below, which erases the sign that the control moved
            // last frame.
            if (!d->_frame[i].IsRest()) moved.push_back({d->_id, static_cast<int>(i)});
            d->_frame[i] = InputValue::RestOf(true);
        }
        if (auto* t = dynamic_cast<Touchscreen*>(d.get())) t->BeginPass();
        if (auto* k = dynamic_cast<Keyboard*>(d.get())) k->_textThisFrame.clear();
    }
    auto observers = _observers;
    auto alive = [&](IInputObserver* o) { return std::find(_observers.begin(), _observers.end(), o) != _observers.end(); };
    for (auto* o : observers)
        if (alive(o)) o->PassBegin();

    std::vector<int> actuated;
    auto changed = [&](InputDevice& d, int c) {
        for (auto* o : observers)
            if (alive(o)) o->ControlChanged(d, c);
    };
    // The new value is stored before anyone is told, so observers read the current state. With the
    // press point at 0.5, going from 0.3 to 0.6 stamps a press, 0.6 to 0.4 a release, and 0.6 to
    // 0.9 neither.
    auto apply = [&](InputDevice& d, int c, InputValue v) {
        auto ci = static_cast<size_t>(c);
        InputValue old = d._frame[ci];
        d._frame[ci] = v;
        if (d._controls[ci].isDelta) d._deltaTouched[ci] = true;
        bool wasDown = old.Actuation() >= kDefaultPressPoint, isDown = v.Actuation() >= kDefaultPressPoint;
        if (!wasDown && isDown) d._pressedPass[ci] = _pass;
        if (wasDown && !isDown) d._releasedPass[ci] = _pass;
        // Positions don't count as use, since a pointer sitting away from the origin would
        // otherwise always look active.
        if (!d._controls[ci].isPosition && v.Actuation() > 0.0f && !d._removed) {
            d._lastActuation = unscaledTime;
            if (dynamic_cast<Pointer*>(&d)) _lastPointer = d._id;
            if (dynamic_cast<Gamepad*>(&d)) _lastGamepad = d._id;
            // Keeps the notification to one per device and pass, however many of its controls
            // change.
            if (std::find(actuated.begin(), actuated.end(), d._id) == actuated.end()) {
                actuated.push_back(d._id);
                onDeviceActuated.Invoke(d._id);
            }
        }
        if (!(old == v)) changed(d, c);
    };

    // Applied in arrival order, so a press and release within one frame are both seen.
    for (auto& q : queue) {
        InputDevice* d = FindDevice(q.device);
        if (!d) continue;
        switch (q.kind) {
            case Queued::Kind::Control: apply(*d, q.control, q.value); break;
            case Queued::Kind::Text: d->OnTextEvent(q.text); break;
            case Queued::Kind::Touch: d->OnTouchEvent(q.touchId, q.phase, q.value.v); break;
        }
    }
    // A mouse that moved last frame and got no movement now is reported here with its value
    // already zero.
    for (auto [id, c] : moved) {
        InputDevice* d = FindDevice(id);
        if (d && !d->_deltaTouched[static_cast<size_t>(c)]) changed(*d, c);
    }
    // Unplugged devices go once their controls are back at rest.
    bool removedAny = false;
    for (auto& d : _devices)
        if (d->_removed) removedAny = true;
    // Observers are told while the removed devices still exist, though devices() already leaves
    // them out. Only then are they erased, along with queued changes that name them.
    if (removedAny) {
        for (auto* o : observers)
            if (alive(o)) o->DevicesChanged();
        std::erase_if(_devices, [](const std::unique_ptr<InputDevice>& d) { return d->_removed; });
        std::erase_if(_queue, [this](const Queued& q) { return FindDevice(q.device) == nullptr; });
    }
    for (auto* o : observers)
        if (alive(o)) o->PassEnd();
    // Cleared last, so that PassEnd callbacks cannot start another pass either.
    _inPass = false;
}

}  // namespace brisko
