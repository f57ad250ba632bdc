/*
 * Keeps a built-in table of device layouts and answers lookups in it by name, ignoring ASCII case.
 * A layout names its base instead of pointing to it, so ancestry tests and control lists walk from
 * a layout up to its root, looking up each base in turn. The tables are function-local statics,
 * built on first use and constant from then on, so a pointer to a layout stays valid between
 * calls. Parsing a control path only splits the text; whether its layout and control exist is for
 * the lookups to decide.
 */
#include "engine/input/Layouts.h"

#include <algorithm>

namespace brisko {

std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The length test comes first so that the loop can index both strings with i. Only A to Z are
// folded, so other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Splits at the first '>' and drops one slash after it: "<Gamepad>/leftStick/x" gives layout
// "Gamepad" and control "leftStick/x". Further slashes stay in the control, since they belong to
// names and sub-controls.
std::optional<ControlPath> ControlPath::Parse(std::string_view text, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<ControlPath> {
        if (error) *error = std::string("control path \"") + std::string(text) + "\": " + why;
        return std::nullopt;
    };
    if (text.size() < 3 || text[0] != '<') return fail("expected <Layout>/control");
    size_t close = text.find('>');
    // A '>' at index 1 means "<>", an empty layout name.
    if (close == std::string_view::npos || close == 1) return fail("expected <Layout>/control");
    ControlPath p;
    p.layout = std::string(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    // With nothing after the '>', control stays empty and the path names the whole device. A lone
    // trailing slash, as in "<Keyboard>/", is refused.
    if (!rest.empty()) {
        if (rest[0] != '/' || rest.size() == 1) return fail("expected / and a control name after the layout");
        p.control = std::string(rest.substr(1));
    }
    return p;
}

namespace {

std::vector<ControlLayout> Buttons(std::initializer_list<const char*> names) {
    std::vector<ControlLayout> out;
    for (auto* n : names) out.push_back({n, ControlKind::Button});
    return out;
}

// Named keys come first, then a to z, digit0 to digit9, numpad0 to numpad9 and f1 to f12. The
// top-row digits carry a prefix, so "digit1" is a key name and "1" is not.
const std::vector<std::string>& KeyList() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {
            "space", "enter", "tab", "backquote", "quote", "semicolon", "comma", "period", "slash",
            "backslash", "leftBracket", "rightBracket", "minus", "equals",
            "leftShift", "rightShift", "leftAlt", "rightAlt", "leftCtrl", "rightCtrl", "leftMeta", "rightMeta",
            "contextMenu", "escape", "leftArrow", "rightArrow", "upArrow", "downArrow", "backspace",
            "pageDown", "pageUp", "home", "end", "insert", "delete", "capsLock", "numLock", "printScreen",
            "scrollLock", "pause", "numpadEnter", "numpadDivide", "numpadMultiply", "numpadPlus",
            "numpadMinus", "numpadPeriod", "numpadEquals"};
        for (char c = 'a'; c <= 'z'; ++c) k.push_back(std::string(1, c));
        for (char c = '0'; c <= '9'; ++c) k.push_back(std::string("digit") + c);
        for (char c = '0'; c <= '9'; ++c) k.push_back(std::string("numpad") + c);
        for (int i = 1; i <= 12; ++i) k.push_back("f" + std::to_string(i));
        return k;
    }();
    return keys;
}

const std::vector<DeviceLayout>& AllLayouts() {
    static const std::vector<DeviceLayout> layouts = [] {
        std::vector<DeviceLayout> l;

        DeviceLayout keyboard{"Keyboard", "", {}};
        for (auto& k : KeyList()) keyboard.controls.push_back({k, ControlKind::Button});
        // Added to the layout only, so KeyNames does not list it although FindControl finds it.
        keyboard.controls.push_back({"anyKey", ControlKind::Button});
        l.push_back(keyboard);

        DeviceLayout pointer{"Pointer", "", {}};
        // The two flags are isDelta and isPosition, in that order.
        pointer.controls.push_back({"position", ControlKind::Vector2, false, true});
        pointer.controls.push_back({"delta", ControlKind::Vector2, true, false});
        pointer.controls.push_back({"press", ControlKind::Button});
        l.push_back(pointer);

        DeviceLayout mouse{"Mouse", "Pointer",
                           Buttons({"leftButton", "rightButton", "middleButton", "forwardButton", "backButton"})};
        mouse.controls.push_back({"scroll", ControlKind::Vector2, true, false});
        l.push_back(mouse);

        DeviceLayout touch{"Touchscreen", "Pointer", {}};
        touch.controls.push_back({"primaryTouch/position", ControlKind::Vector2, false, true});
        touch.controls.push_back({"primaryTouch/delta", ControlKind::Vector2, true, false});
        touch.controls.push_back({"primaryTouch/press", ControlKind::Button});
        l.push_back(touch);

        DeviceLayout pad{"Gamepad", "",
                         Buttons({"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder",
                                  "rightShoulder", "start", "select", "leftStickPress", "rightStickPress"})};
        pad.controls.push_back({"leftStick", ControlKind::Vector2});
        pad.controls.push_back({"rightStick", ControlKind::Vector2});
        pad.controls.push_back({"dpad", ControlKind::Vector2});
        pad.controls.push_back({"leftTrigger", ControlKind::Axis});
        pad.controls.push_back({"rightTrigger", ControlKind::Axis});
        l.push_back(pad);
        // These variants add nothing of their own; ControlsOf gives them the 15 controls of their
        // base.
        l.push_back({"XInputController", "Gamepad", {}});
        l.push_back({"DualShockGamepad", "Gamepad", {}});
        return l;
    }();
    return layouts;
}

}  // namespace

const DeviceLayout* InputLayouts::Find(std::string_view name) {
    for (auto& l : AllLayouts())
        if (EqualsIgnoreCase(l.name, name)) return &l;
    return nullptr;
}

// For "DualShockGamepad" and "Gamepad" the first step fails on the name, moves to the base and
// matches there. An unknown layout is no descendant of anything, not even of its own name.
bool InputLayouts::IsA(std::string_view layout, std::string_view ancestor) {
    const DeviceLayout* l = Find(layout);
    // The limit of eight steps ends the walk even if bases were to form a loop; a deeper chain
    // would be cut off there.
    for (int depth = 0; l && depth < 8; ++depth) {
        if (EqualsIgnoreCase(l->name, ancestor)) return true;
        if (l->base.empty()) return false;
        l = Find(l->base);
    }
    return false;
}

// The chain is gathered from the layout up to its root and then read backwards, so inherited
// controls come first. "Mouse" gives position, delta and press, then its five buttons and scroll.
// An unknown layout gives an empty list.
std::vector<ControlLayout> InputLayouts::ControlsOf(std::string_view layout) {
    std::vector<const DeviceLayout*> chain;
    const DeviceLayout* l = Find(layout);
    for (int depth = 0; l && depth < 8; ++depth) {
        chain.push_back(l);
        l = l->base.empty() ? nullptr : Find(l->base);
    }
    std::vector<ControlLayout> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (auto& c : (*it)->controls) out.push_back(c);
    return out;
}

std::optional<ControlLayout> InputLayouts::FindControl(std::string_view layout, std::string_view control) {
    // The full name is tried before any splitting, because names such as "primaryTouch/position"
    // contain a slash themselves.
    auto all = ControlsOf(layout);
    for (auto& c : all)
        if (EqualsIgnoreCase(c.name, control)) return c;
    // Sub-controls of a vector: "/x" and "/y" are axes, "/up" ... "/right" half-axis buttons.
    size_t slash = control.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // Splitting at the last slash turns "primaryTouch/position/x" into the parent
    // "primaryTouch/position" and the sub-control "x".
    std::string_view parent = control.substr(0, slash), sub = control.substr(slash + 1);
    for (auto& c : all) {
        // Only vectors have sub-controls, so "leftTrigger/x" finds nothing.
        if (c.kind != ControlKind::Vector2 || !EqualsIgnoreCase(c.name, parent)) continue;
        // The part keeps the delta and position flags of its vector, so "delta/x" is still a
        // delta. Its name is the caller's spelling, not the table's.
        ControlLayout out{std::string(control), ControlKind::Axis, c.isDelta, c.isPosition};
        if (EqualsIgnoreCase(sub, "x") || EqualsIgnoreCase(sub, "y")) return out;
        if (EqualsIgnoreCase(sub, "up") || EqualsIgnoreCase(sub, "down") || EqualsIgnoreCase(sub, "left") ||
            EqualsIgnoreCase(sub, "right")) {
            out.kind = ControlKind::Button;
            return out;
        }
    }
    return std::nullopt;
}

const std::vector<std::string>& InputLayouts::KeyNames() { return KeyList(); }

}  // namespace brisko
