/*
 * Turns input set by callers into events for the input system, and answers reads of device state.
 * Setters update a device's _latest value and push events, while reads use _frame, which no setter
 * here touches, so a change is not visible to readers as soon as it is set. Keyboard, mouse,
 * touchscreen and gamepad setters all funnel into Queue, QueueText or QueueTouch, and the vectors
 * indexed by control number must stay in step with _controls. The touchscreen also keeps two
 * finger lists: _down follows the calls that begin, move and end touches, and _touches follows the
 * events handed back through OnTouchEvent.
 */
#include "engine/input/Devices.h"

#include <algorithm>
#include <cmath>

#include "engine/input/InputSystem.h"

namespace brisko {

const char* ToString(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::None: return "None";
        case TouchPhase::Began: return "Began";
        case TouchPhase::Moved: return "Moved";
        case TouchPhase::Stationary: return "Stationary";
        case TouchPhase::Ended: return "Ended";
        case TouchPhase::Canceled: return "Canceled";
    }
    return "?";
}

// --- InputDevice ------------------------------------------------------------------------

InputDevice::InputDevice(InputSystem& system, std::string layout, std::string name, bool isVirtual)
    : _system(&system), _layout(std::move(layout)), _name(std::move(name)), _virtual(isVirtual) {
    _controls = InputLayouts::ControlsOf(_layout);
    // One entry per control goes into every parallel vector, so a control index found once is
    // valid in all of them.
    for (auto& c : _controls) {
        bool vec = c.kind == ControlKind::Vector2;
        _latest.push_back(InputValue::RestOf(vec));
        _frame.push_back(InputValue::RestOf(vec));
    }
    _pressedPass.assign(_controls.size(), 0);
    _releasedPass.assign(_controls.size(), 0);
    _deltaTouched.assign(_controls.size(), false);
}

InputDevice::~InputDevice() = default;

bool InputDevice::IsA(std::string_view layout) const { return InputLayouts::IsA(_layout, layout); }

int InputDevice::ControlIndex(std::string_view name) const {
    for (size_t i = 0; i < _controls.size(); ++i)
        if (EqualsIgnoreCase(_controls[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Accepts whatever ReadControl accepts, so a part such as "leftStick/x" counts as a control when
// its parent is a vector.
bool InputDevice::HasControl(std::string_view path) const { return ReadControl(path).has_value(); }

namespace {
// "leftStick/x" -> parent "leftStick", part "x"; empty part for a whole control.
struct SubPath {
    std::string_view parent, part;
};
// Splits at the last slash because control names may contain one themselves:
// "primaryTouch/position/x" gives parent "primaryTouch/position" and part "x".
SubPath SplitSub(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {path, {}};
    return {path.substr(0, slash), path.substr(slash + 1)};
}
// The four directions are one-sided and never negative: for v.y = -0.5, "down" gives 0.5 and "up"
// gives 0, while "y" gives -0.5.
float PartOf(Vector2 v, std::string_view part) {
    if (EqualsIgnoreCase(part, "x")) return v.x;
    if (EqualsIgnoreCase(part, "y")) return v.y;
    if (EqualsIgnoreCase(part, "up")) return std::max(v.y, 0.0f);
    if (EqualsIgnoreCase(part, "down")) return std::max(-v.y, 0.0f);
    if (EqualsIgnoreCase(part, "left")) return std::max(-v.x, 0.0f);
    if (EqualsIgnoreCase(part, "right")) return std::max(v.x, 0.0f);
    return 0.0f;
}
bool IsPart(std::string_view part) {
    for (auto* p : {"x", "y", "up", "down", "left", "right"})
        if (EqualsIgnoreCase(part, p)) return true;
    return false;
}
}  // namespace

// Tries the whole path as a control name first, so a listed name with a slash wins over the split.
// Otherwise the parent must be a vector control and the part a known one, or the result is empty.
std::optional<InputValue> InputDevice::ReadControl(std::string_view path) const {
    int i = ControlIndex(path);
    if (i >= 0) return _frame[static_cast<size_t>(i)];
    auto sub = SplitSub(path);
    if (sub.part.empty() || !IsPart(sub.part)) return std::nullopt;
    int p = ControlIndex(sub.parent);
    if (p < 0 || _controls[static_cast<size_t>(p)].kind != ControlKind::Vector2) return std::nullopt;
    return InputValue::Scalar(PartOf(_frame[static_cast<size_t>(p)].v, sub.part));
}

// Returns false and queues nothing when the path is unknown, the value's shape does not match the
// control, or a number is not finite. True means the value was accepted, even if Queue then drops
// it as unchanged.
bool InputDevice::SetControl(std::string_view path, InputValue value) {
    int i = ControlIndex(path);
    if (i >= 0) {
        bool vec = _controls[static_cast<size_t>(i)].kind == ControlKind::Vector2;
        if (value.isVector != vec) return false;
        if (!std::isfinite(value.v.x) || !std::isfinite(value.v.y)) return false;
        Queue(i, value);
        return true;
    }
    auto sub = SplitSub(path);
    if (sub.part.empty() || !IsPart(sub.part) || value.isVector) return false;
    int p = ControlIndex(sub.parent);
    if (p < 0 || _controls[static_cast<size_t>(p)].kind != ControlKind::Vector2) return false;
    float x = value.v.x;
    if (!std::isfinite(x)) return false;
    // A part write must keep the other axis, so it starts from the latest vector rather than the
    // frame's. A delta control starts from zero instead, since Queue adds the value to the running
    // sum and the old sum would be counted twice.
    Vector2 v = _controls[static_cast<size_t>(p)].isDelta ? Vector2{} : _latest[static_cast<size_t>(p)].v;
    if (EqualsIgnoreCase(sub.part, "x")) v.x = x;
    else if (EqualsIgnoreCase(sub.part, "y")) v.y = x;
    else if (EqualsIgnoreCase(sub.part, "up")) v.y = x > 0 ? x : (v.y > 0 ? 0.0f : v.y);
    else if (EqualsIgnoreCase(sub.part, "down")) v.y = x > 0 ? -x : (v.y < 0 ? 0.0f : v.y);
    else if (EqualsIgnoreCase(sub.part, "right")) v.x = x > 0 ? x : (v.x > 0 ? 0.0f : v.x);
    else if (EqualsIgnoreCase(sub.part, "left")) v.x = x > 0 ? -x : (v.x < 0 ? 0.0f : v.x);
    Queue(p, InputValue::Vector(v));
    return true;
}

// Works on parts as well as whole controls through ReadControl; an unknown control reads as not
// pressed.
bool InputDevice::IsPressed(std::string_view control) const {
    auto v = ReadControl(control);
    return v && v->Actuation() >= kDefaultPressPoint;
}

bool InputDevice::WasPressedThisFrame(std::string_view control) const {
    int i = ControlIndex(control);
    // The stored pass numbers start at 0, so without the passCount() > 0 test every control would
    // count as pressed before the first pass.
    return i >= 0 && _pressedPass[static_cast<size_t>(i)] == _system->passCount() && _system->passCount() > 0;
}

bool InputDevice::WasReleasedThisFrame(std::string_view control) const {
    int i = ControlIndex(control);
    return i >= 0 && _releasedPass[static_cast<size_t>(i)] == _system->passCount() && _system->passCount() > 0;
}

// Common exit for control changes. Events carry the resulting value, not the change: on a delta
// control, (3,0) followed by (2,1) pushes (3,0) and then (5,1). Other controls push nothing when
// the value equals the latest one, so callers may repeat a state freely. The index must be valid,
// as it is not checked here.
void InputDevice::Queue(int index, InputValue value) {
    if (!std::isfinite(value.v.x) || !std::isfinite(value.v.y)) return;  // a broken event changes nothing
    auto& c = _controls[static_cast<size_t>(index)];
    auto& latest = _latest[static_cast<size_t>(index)];
    if (c.isDelta) {
        latest.v += value.v;  // the frame's sum so far
    } else {
        if (latest == value) return;
        latest = value;
    }
    InputSystem::Queued q;
    q.device = _id;
    q.control = index;
    q.value = latest;
    _system->Push(std::move(q));
}

void InputDevice::QueueText(std::string text) {
    InputSystem::Queued q;
    q.kind = InputSystem::Queued::Kind::Text;
    q.device = _id;
    q.text = std::move(text);
    _system->Push(std::move(q));
}

// Touch events bypass _latest and the duplicate check, so each finger's changes are queued in the
// order they are made.
void InputDevice::QueueTouch(int touchId, TouchPhase phase, Vector2 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return;
    InputSystem::Queued q;
    q.kind = InputSystem::Queued::Kind::Touch;
    q.device = _id;
    q.touchId = touchId;
    q.phase = phase;
    q.value = InputValue::Vector(position);
    _system->Push(std::move(q));
}

// --- Keyboard ---------------------------------------------------------------------------

Keyboard::Keyboard(InputSystem& system, bool isVirtual)
    : InputDevice(system, "Keyboard", isVirtual ? "OnScreenKeyboard" : "Keyboard", isVirtual) {
    _anyKey = ControlIndex("anyKey");
}

Keyboard* Keyboard::current() {
    auto* s = InputSystem::Current();
    return s ? &s->keyboard() : nullptr;
}

// Sets one key and derives anyKey from the number of keys held. Pressing A, pressing B and
// releasing A takes _held through 1, 2, 1, so anyKey stays at 1 until B is released too. It cannot
// be set directly, and that attempt returns false like an unknown key.
bool Keyboard::SetKey(std::string_view key, bool down) {
    int i = ControlIndex(key);
    if (i < 0 || i == _anyKey) return false;
    bool was = Latest(i).Actuation() >= kDefaultPressPoint;
    // Repeats must leave before the count changes, or a repeated key-down would raise _held with
    // no matching release.
    if (was == down) return true;
    Queue(i, InputValue::Scalar(down ? 1.0f : 0.0f));
    _held += down ? 1 : -1;
    // A key raised through SetControl is not counted, so releasing it here could otherwise take
    // the count below zero.
    if (_held < 0) _held = 0;
    Queue(_anyKey, InputValue::Scalar(_held > 0 ? 1.0f : 0.0f));
    return true;
}

// Goes through SetKey so that _held and anyKey follow. The test uses the latest state, which also
// catches keys whose press is still queued.
void Keyboard::ReleaseAll() {
    for (size_t i = 0; i < controls().size(); ++i)
        if (static_cast<int>(i) != _anyKey && Latest(static_cast<int>(i)).Actuation() >= kDefaultPressPoint)
            SetKey(controls()[i].name, false);
}

void Keyboard::Type(std::string_view utf8) {
    if (!utf8.empty()) QueueText(std::string(utf8));
}

// Text accumulates over several events, while listeners receive each piece on its own.
void Keyboard::OnTextEvent(const std::string& text) {
    _textThisFrame += text;
    onTextInput.Invoke(text);
}

// --- Pointer and mouse -------------------------------------------------------------------

Pointer* Pointer::current() {
    auto* s = InputSystem::Current();
    return s ? s->currentPointer() : nullptr;
}

Vector2 Pointer::position() const { return ReadControl("position")->v; }
Vector2 Pointer::delta() const { return ReadControl("delta")->v; }

Mouse::Mouse(InputSystem& system, bool isVirtual)
    : Pointer(system, "Mouse", isVirtual ? "OnScreenMouse" : "Mouse", isVirtual) {}

Mouse* Mouse::current() {
    auto* s = InputSystem::Current();
    return s ? &s->mouse() : nullptr;
}

const char* Mouse::ControlName(MouseButton button) {
    switch (button) {
        case MouseButton::Left: return "leftButton";
        case MouseButton::Right: return "rightButton";
        case MouseButton::Middle: return "middleButton";
        case MouseButton::Forward: return "forwardButton";
        case MouseButton::Back: return "backButton";
    }
    return "leftButton";
}

// Position and motion are separate inputs, so a caller can report motion while the position stays
// put; an unchanged position is dropped in Queue.
void Mouse::Move(Vector2 position, Vector2 delta) {
    Queue(ControlIndex("position"), InputValue::Vector(position));
    if (delta.x != 0.0f || delta.y != 0.0f) Queue(ControlIndex("delta"), InputValue::Vector(delta));
}

// Builds on the latest position, not the frame's, so calls made before the next pass add up: two
// moves of (5,0) from (10,10) end at (20,10).
void Mouse::MoveBy(Vector2 delta) { Move(Latest(ControlIndex("position")).v + delta, delta); }

// Changes the position without queuing a delta, so the jump is not reported as motion.
void Mouse::WarpTo(Vector2 position) { Queue(ControlIndex("position"), InputValue::Vector(position)); }

void Mouse::SetButton(MouseButton button, bool down) {
    InputValue v = InputValue::Scalar(down ? 1.0f : 0.0f);
    Queue(ControlIndex(ControlName(button)), v);
    // The left button also drives "press", the same control name the touchscreen uses for its
    // primary finger, so both pointers can be read alike.
    if (button == MouseButton::Left) Queue(ControlIndex("press"), v);
}

void Mouse::Scroll(Vector2 amount) {
    if (amount.x != 0.0f || amount.y != 0.0f) Queue(ControlIndex("scroll"), InputValue::Vector(amount));
}

bool Mouse::IsPressed(MouseButton button) const { return InputDevice::IsPressed(ControlName(button)); }
bool Mouse::WasPressedThisFrame(MouseButton button) const {
    return InputDevice::WasPressedThisFrame(ControlName(button));
}
bool Mouse::WasReleasedThisFrame(MouseButton button) const {
    return InputDevice::WasReleasedThisFrame(ControlName(button));
}
Vector2 Mouse::scroll() const { return ReadControl("scroll")->v; }

// --- Touchscreen -------------------------------------------------------------------------

Touchscreen::Touchscreen(InputSystem& system, bool isVirtual)
    : Pointer(system, "Touchscreen", isVirtual ? "OnScreenTouchscreen" : "Touchscreen", isVirtual) {}

Touchscreen* Touchscreen::current() {
    auto* s = InputSystem::Current();
    return s ? &s->touchscreen() : nullptr;
}

// Starts a finger; an id that is already down or a position that is not finite is refused. The
// Touch event is queued before the pointer controls, and position before press.
bool Touchscreen::BeginTouch(int touchId, Vector2 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    for (auto& l : _down)
        if (l.id == touchId) return false;
    _down.push_back({touchId, position});
    QueueTouch(touchId, TouchPhase::Began, position);
    // A finger becomes primary only if no other is down. If fingers 1 and 2 are down and 1 lifts,
    // finger 2 is not promoted and a new finger 3 is not primary either; all must lift first.
    // OnTouchEvent applies the same rule to _touches, and the two must agree.
    if (_primaryLatest < 0 && _down.size() == 1) {
        _primaryLatest = touchId;
        InputValue pos = InputValue::Vector(position);
        Queue(ControlIndex("position"), pos);
        Queue(ControlIndex("primaryTouch/position"), pos);
        Queue(ControlIndex("press"), InputValue::Scalar(1));
        Queue(ControlIndex("primaryTouch/press"), InputValue::Scalar(1));
    }
    return true;
}

bool Touchscreen::MoveTouch(int touchId, Vector2 position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return false;
    for (auto& l : _down) {
        if (l.id != touchId) continue;
        Vector2 d = position - l.position;
        l.position = position;
        // No motion is still a success for a known finger, but nothing is queued.
        if (d.x == 0.0f && d.y == 0.0f) return true;
        QueueTouch(touchId, TouchPhase::Moved, position);
        if (touchId == _primaryLatest) {
            InputValue pos = InputValue::Vector(position);
            Queue(ControlIndex("position"), pos);
            Queue(ControlIndex("primaryTouch/position"), pos);
            Queue(ControlIndex("delta"), InputValue::Vector(d));
            Queue(ControlIndex("primaryTouch/delta"), InputValue::Vector(d));
        }
        return true;
    }
    return false;
}

// The last known position is sent with the end event, so it must be read before the entry is
// erased. For the primary finger press drops to 0 whether it ended or was cancelled, and the
// position control keeps its last value.
bool Touchscreen::EndTouch(int touchId, bool canceled) {
    for (size_t i = 0; i < _down.size(); ++i) {
        if (_down[i].id != touchId) continue;
        QueueTouch(touchId, canceled ? TouchPhase::Canceled : TouchPhase::Ended, _down[i].position);
        _down.erase(_down.begin() + static_cast<long>(i));
        if (touchId == _primaryLatest) {
            _primaryLatest = -1;
            Queue(ControlIndex("press"), InputValue::Scalar(0));
            Queue(ControlIndex("primaryTouch/press"), InputValue::Scalar(0));
        }
        return true;
    }
    return false;
}

const Touch* Touchscreen::primaryTouch() const {
    for (auto& t : _touches)
        if (t.isPrimary) return &t;
    return nullptr;
}

// Prepares the touch list for a new pass. Finished touches were kept until now so that they could
// still be read after ending; the rest lose their delta and become Stationary until a new move
// arrives.
void Touchscreen::BeginPass() {
    _passTime = system().passTime();
    std::erase_if(_touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : _touches) {
        t.delta = {};
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved) t.phase = TouchPhase::Stationary;
    }
}

// Applies one touch event to _touches and notifies listeners. Events for a finger with no live
// entry are ignored, except Began, which creates one.
void Touchscreen::OnTouchEvent(int touchId, TouchPhase phase, Vector2 position) {
    Touch* t = nullptr;
    // Finished entries are skipped, so an id reused before the next BeginPass gets a fresh Touch
    // beside the old one.
    for (auto& x : _touches)
        if (x.touchId == touchId && x.phase != TouchPhase::Ended && x.phase != TouchPhase::Canceled) t = &x;
    if (phase == TouchPhase::Began) {
        if (t) return;
        Touch n;
        n.touchId = touchId;
        n.position = n.startPosition = position;
        n.phase = TouchPhase::Began;
        n.startTime = _passTime;
        // Checked before the new touch is added, so it does not count itself.
        bool anyDown = false;
        for (auto& x : _touches)
            if (x.phase != TouchPhase::Ended && x.phase != TouchPhase::Canceled) anyDown = true;
        if (_primary < 0 && !anyDown) {
            _primary = touchId;
            n.isPrimary = true;
        }
        _touches.push_back(n);
        Touch copy = n;
        onFingerDown.Invoke(copy);
        return;
    }
    if (!t) return;
    if (phase == TouchPhase::Moved) {
        // Moves within a pass add up: from (0,0) to (2,0) to (5,0) gives a delta of (5,0).
        t->delta += position - t->position;
        t->position = position;
        // A finger that lands and moves in the same pass keeps Began, so readers of the list do
        // not miss the start.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        // Listeners get a copy because t points into _touches and would dangle if a handler caused
        // the vector to change.
        Touch copy = *t;
        onFingerMove.Invoke(copy);
        return;
    }
    // Reached for Ended and Canceled, the other phases that BeginTouch, MoveTouch and EndTouch
    // queue. The entry stays in the list until the next BeginPass.
    t->position = position;
    t->phase = phase;
    if (t->isPrimary) _primary = -1;
    Touch copy = *t;
    onFingerUp.Invoke(copy);
}

// --- Gamepad -----------------------------------------------------------------------------

Gamepad::Gamepad(InputSystem& system, std::string layout, std::string name, bool isVirtual)
    : InputDevice(system, std::move(layout), std::move(name), isVirtual) {}

Gamepad* Gamepad::current() {
    auto* s = InputSystem::Current();
    return s ? s->currentGamepad() : nullptr;
}

const char* Gamepad::ControlName(GamepadButton button) {
    switch (button) {
        case GamepadButton::South: return "buttonSouth";
        case GamepadButton::East: return "buttonEast";
        case GamepadButton::West: return "buttonWest";
        case GamepadButton::North: return "buttonNorth";
        case GamepadButton::LeftShoulder: return "leftShoulder";
        case GamepadButton::RightShoulder: return "rightShoulder";
        case GamepadButton::Start: return "start";
        case GamepadButton::Select: return "select";
        case GamepadButton::LeftStickPress: return "leftStickPress";
        case GamepadButton::RightStickPress: return "rightStickPress";
        // The pad directions are paths to parts, so with a vector "dpad" they share one value:
        // holding up and right gives (1,1), and releasing up leaves (1,0).
        case GamepadButton::DpadUp: return "dpad/up";
        case GamepadButton::DpadDown: return "dpad/down";
        case GamepadButton::DpadLeft: return "dpad/left";
        case GamepadButton::DpadRight: return "dpad/right";
    }
    return "buttonSouth";
}

// The gamepad setters discard SetControl's result, so a value that is not finite or a control
// absent from the layout is silently ignored.
void Gamepad::SetLeftStick(Vector2 v) { SetControl("leftStick", InputValue::Vector(v)); }
void Gamepad::SetRightStick(Vector2 v) { SetControl("rightStick", InputValue::Vector(v)); }
void Gamepad::SetLeftTrigger(float v) { SetControl("leftTrigger", InputValue::Scalar(v)); }
void Gamepad::SetRightTrigger(float v) { SetControl("rightTrigger", InputValue::Scalar(v)); }
void Gamepad::SetButton(GamepadButton button, bool down) {
    SetControl(ControlName(button), InputValue::Scalar(down ? 1.0f : 0.0f));
}
bool Gamepad::IsPressed(GamepadButton button) const { return InputDevice::IsPressed(ControlName(button)); }

}  // namespace brisko
