// The floating stick: a finger that comes down inside the activation box holds it, the
// stick's ring and rest knob show up under that finger, and the value is the finger's
// offset from there over _movementRange per axis (a square range: a diagonal gives (1, 1)).
// It follows its own finger only; other fingers are left to the other controls.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/Event.h"
#include "engine/input/Devices.h"
#include "engine/input/OnScreenControl.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class OnScreenStickTouch : public OnScreenControl {
public:
    const std::string& controlPath() const override { return _controlPath; }
    float MovementRange() const { return _movementRange; }
    void SetMovementRange(float value) { _movementRange = value; }

    void HandleFingerDown(const Touch& finger);
    void HandleFingerMove(const Touch& finger);
    void HandleLoseFinger(const Touch& finger);

    Vector2 value() const { return _pos; }
    bool holding() const { return _movementFinger.has_value(); }
    void Fields(FieldVisitor& v) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    float Scale() const;
    static void PlaceCentred(RectTransform* rt, Vector2 centre);

    std::vector<Ref<Image>> _images;
    Ref<Image> _bg;
    Ref<Image> _joydtick;
    Ref<Canvas> _canvas;
    Vector2 _anchoredPosition{};
    Vector2 _interactDistance{};
    Vector2 _pos{};
    Vector2 _downPosition{};
    std::optional<int> _movementFinger;
    float _movementRange = 50;
    std::string _controlPath;
    Vector2 _startPos{};
    Vector2 _screenPosition{};
    ListenerId _down = 0, _move = 0, _up = 0;
};

}  // namespace brisko
