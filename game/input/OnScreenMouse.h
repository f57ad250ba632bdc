// The look pad: a finger that comes down outside the excluded rectangle (the stick's
// area) holds it, and each frame it sends that finger's movement in pixels since the last
// frame. It follows its own finger even while another finger is down.
#pragma once

#include <optional>

#include "engine/core/Event.h"
#include "engine/input/Devices.h"
#include "engine/input/OnScreenControl.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class OnScreenMouse : public OnScreenControl {
public:
    const std::string& controlPath() const override { return _controlPath; }
    float MovementRange() const { return _movementRange; }
    void SetMovementRange(float value) { _movementRange = value; }

    void HandleFingerDown(const Touch& finger);
    void HandleFingerMove(const Touch& finger);
    void HandleLoseFinger(const Touch& finger);
    /// Clears the drag flag.
    void Break();
    /// Lets go of this finger if it is the one held (a finger that pressed a protected
    /// control is not looking around).
    void ReleaseFinger(int fingerId);

    Vector2 delta() const { return _delta; }
    bool isDrag() const { return _isDrag; }
    bool holding() const { return _movementFinger.has_value(); }
    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

private:
    /// The held finger's position now, or zero.
    Vector2 FingerPosition() const;
    float Scale() const;

    float _movementRange = 50;
    std::string _controlPath;
    Vector2 _positionDrag{};
    Vector2 _positionDragPrev{};
    bool _isDrag = false;
    Ref<Canvas> _canvas;
    std::optional<int> _movementFinger;
    Vector2 _anchoredPosition{};
    Vector2 _interactDistance{};
    Vector2 _delta{};
    ListenerId _down = 0, _move = 0, _up = 0;
};

}  // namespace brisko
