// Device layouts: which controls a kind of device has, and which kinds it counts as
// ("<Pointer>" matches a mouse and a touchscreen, "<Gamepad>" every gamepad variant).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

enum class ControlKind { Button, Axis, Vector2 };

struct ControlLayout {
    std::string name;  // "w", "leftStick", "primaryTouch/position"
    ControlKind kind = ControlKind::Button;
    /// Sums the movement of one frame and returns to zero in a frame without movement.
    bool isDelta = false;
    /// An absolute position: moving it is not an actuation of the device.
    bool isPosition = false;
};

struct DeviceLayout {
    std::string name;
    std::string base;  // empty for a root layout
    std::vector<ControlLayout> controls;  // own controls; the base's come on top
};

/// "<Layout>/control/sub": the layout and the control path within the device.
struct ControlPath {
    std::string layout;
    std::string control;  // empty for a device path ("<Keyboard>")

    /// Empty optional with error set when the text is not of that form.
    static std::optional<ControlPath> Parse(std::string_view text, std::string* error = nullptr);
    std::string ToString() const { return "<" + layout + ">" + (control.empty() ? "" : "/" + control); }
};

class InputLayouts {
public:
    static const DeviceLayout* Find(std::string_view name);
    /// Whether layout is ancestor or descends from it (case-insensitive).
    static bool IsA(std::string_view layout, std::string_view ancestor);
    /// The control of a layout or its bases; sub-controls of a vector ("leftStick/x",
    /// "dpad/up") count too.
    static std::optional<ControlLayout> FindControl(std::string_view layout, std::string_view control);
    /// Every control of the layout and its bases.
    static std::vector<ControlLayout> ControlsOf(std::string_view layout);
    /// The key names of the keyboard, as documents spell them.
    static const std::vector<std::string>& KeyNames();
};

/// Lower-case ASCII copy, for case-insensitive names.
std::string ToLowerAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace brisko
