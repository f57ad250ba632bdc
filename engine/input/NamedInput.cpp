/*
 * Answers polled queries by reading the keyboard, the mouse and the first real gamepad at the
 * moment of the call. The public overloads end in GetAxis, Button or Key, and those without a
 * world use World::Current(). Button and Key take an Edge that selects held, pressed or released,
 * so one mapping from name to control serves all three questions. The input system is looked up
 * and never created here, which is why a query can find none and return its zero value.
 */
#include "engine/input/NamedInput.h"

#include <set>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"

namespace brisko {

namespace {

constexpr float kPixelToAxis = 0.1f;

// The set is shared by all worlds for the life of the process. The kind is part of the entry, so a
// name unknown both as a key and as a button is reported once for each.
void ReportUnknown(std::string_view kind, std::string_view name) {
    static std::set<std::string> reported;
    if (reported.insert(std::string(kind) + ":" + std::string(name)).second)
        Log::Warning("Input: no {0} named \"{1}\"", std::string(kind), std::string(name));
}

InputSystem* SystemOf(World* world) { return world ? InputSystem::Of(*world) : nullptr; }

// Two keys of the same direction count once, and opposite directions cancel: d with rightArrow
// gives 1, a with d gives 0.
float Digital(const Keyboard& k, const char* minus1, const char* minus2, const char* plus1, const char* plus2) {
    float v = 0;
    if (k.IsPressed(plus1) || k.IsPressed(plus2)) v += 1;
    if (k.IsPressed(minus1) || k.IsPressed(minus2)) v -= 1;
    return v;
}

/// Clamps the sum of the keyboard and the stick to -1..1.
float Clamp1(float v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

// Searched anew on each call, so after the first pad is removed the next one in order of adding
// takes over. Virtual pads are skipped.
Gamepad* FirstGamepad(InputSystem& s) {
    for (InputDevice* d : s.devices())
        if (auto* g = dynamic_cast<Gamepad*>(d); g && !g->isVirtual()) return g;
    return nullptr;
}

Vector2 Stick(InputSystem& s, const char* name) {
    Gamepad* g = FirstGamepad(s);
    if (!g) return {};
    auto v = g->ReadControl(name);
    return v ? v->AsVector2() : Vector2{};
}

enum class Edge { Held, Down, Up };

bool Control(const InputDevice& d, std::string_view control, Edge e) {
    switch (e) {
        case Edge::Held: return d.IsPressed(control);
        case Edge::Down: return d.WasPressedThisFrame(control);
        case Edge::Up: return d.WasReleasedThisFrame(control);
    }
    return false;
}

// Names are matched exactly, so "jump" is unknown. Each device is tested for its own edge:
// pressing buttonSouth while space is already held still counts as "Jump" going down.
bool Button(World* world, std::string_view name, Edge e) {
    InputSystem* s = SystemOf(world);
    if (!s) return false;
    Keyboard& k = s->keyboard();
    Mouse& m = s->mouse();
    Gamepad* g = FirstGamepad(*s);
    if (name == "Jump") return Control(k, "space", e) || (g && Control(*g, "buttonSouth", e));
    if (name == "Run") return Control(k, "leftShift", e) || (g && Control(*g, "leftTrigger", e));
    if (name == "Fire1") return Control(m, "leftButton", e);
    if (name == "Fire2") return Control(m, "rightButton", e);
    ReportUnknown("button", name);
    return false;
}

bool Key(World* world, std::string_view key, Edge e) {
    InputSystem* s = SystemOf(world);
    if (!s) return false;
    Keyboard& k = s->keyboard();
    // Checked before the read so that a misspelled key is reported instead of just looking
    // unpressed.
    if (k.ControlIndex(key) < 0) {
        ReportUnknown("key", key);
        return false;
    }
    return Control(k, key, e);
}

}  // namespace

float Input::GetAxis(World& world, std::string_view name) {
    InputSystem* s = SystemOf(&world);
    if (!s) return 0;
    Keyboard& k = s->keyboard();
    // With d held and the stick at 0.5 the sum 1.5 is cut to 1; with a held it is -0.5.
    if (name == "Horizontal") return Clamp1(Digital(k, "a", "leftArrow", "d", "rightArrow") + Stick(*s, "leftStick").x);
    if (name == "Vertical") return Clamp1(Digital(k, "s", "downArrow", "w", "upArrow") + Stick(*s, "leftStick").y);
    // Left unclamped, as a delta has no fixed range: 20 pixels give 2.0, plus whatever the stick
    // adds.
    if (name == "Mouse X") return s->mouse().delta().x * kPixelToAxis + Stick(*s, "rightStick").x;
    if (name == "Mouse Y") return s->mouse().delta().y * kPixelToAxis + Stick(*s, "rightStick").y;
    ReportUnknown("axis", name);
    return 0;
}

float Input::GetAxis(std::string_view name) {
    World* w = World::Current();
    return w ? GetAxis(*w, name) : 0.0f;
}

bool Input::GetButton(World& w, std::string_view n) { return Button(&w, n, Edge::Held); }
bool Input::GetButtonDown(World& w, std::string_view n) { return Button(&w, n, Edge::Down); }
bool Input::GetKey(World& w, std::string_view k) { return Key(&w, k, Edge::Held); }
bool Input::GetKeyDown(World& w, std::string_view k) { return Key(&w, k, Edge::Down); }
bool Input::GetKeyUp(World& w, std::string_view k) { return Key(&w, k, Edge::Up); }

// World::Current() may be null here; SystemOf turns that into a missing system, so the query reads
// false.
bool Input::GetButton(std::string_view n) { return Button(World::Current(), n, Edge::Held); }
bool Input::GetButtonDown(std::string_view n) { return Button(World::Current(), n, Edge::Down); }
bool Input::GetButtonUp(std::string_view n) { return Button(World::Current(), n, Edge::Up); }
bool Input::GetKey(std::string_view k) { return Key(World::Current(), k, Edge::Held); }
bool Input::GetKeyDown(std::string_view k) { return Key(World::Current(), k, Edge::Down); }
bool Input::GetKeyUp(std::string_view k) { return Key(World::Current(), k, Edge::Up); }

}  // namespace brisko
