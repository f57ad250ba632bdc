// A floating joystick visual under the left thumb, driven by finger tracking: it shows up
// where a finger comes down on the left half of the screen, and its knob follows that
// finger within the joystick's radius. Its output is for display; nothing steers by it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Engine.h"
#include "engine/input/Devices.h"
#include "engine/ui/Widgets.h"

namespace brisko {

/// The joystick's rectangle and its knob.
class FloatingJoystick : public Component {
public:
    Ref<RectTransform> rectTransform;
    Ref<RectTransform> Knob;
    void Fields(FieldVisitor& v) override { v("Knob", Knob); }

protected:
    void Awake() override { rectTransform = Ref<RectTransform>(GetComponent<RectTransform>()); }
};

class PlayerTouchMovement : public Component {
public:
    Vector2 JoystickSize{300, 300};
    Ref<FloatingJoystick> Joystick;
    Vector2 MovementAmount{};

    void HandleFingerDown(const Touch& finger);
    void HandleFingerMove(const Touch& finger);
    void HandleLoseFinger(const Touch& finger);
    bool holding() const { return _movementFinger.has_value(); }
    /// The diagnostic overlay's lines for this frame.
    std::vector<std::string> DiagnosticLines() const;

    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    std::optional<int> _movementFinger;
    Vector2 _fingerStart{};
    Vector2 _fingerCurrent{};
    Ref<Text> _label;  // where the overlay's lines go, if anywhere
    ListenerId _down = 0, _move = 0, _up = 0;
};

}  // namespace brisko
