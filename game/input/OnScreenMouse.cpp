/*
 * Turns one finger's movement into per-frame deltas for its control. Finger events pick and
 * release the finger, and Update reads its position from the current touches rather than from move
 * events. LateUpdate then saves the position that the next Update subtracts from. The listeners
 * live from OnEnable to OnDisable.
 */
#include "game/input/OnScreenMouse.h"

#include "engine/render/CanvasLayout.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void OnScreenMouse::Fields(FieldVisitor& v) {
    v("_movementRange", _movementRange);
    v("_controlPath", _controlPath);
    v("_canvas", _canvas);
    v("_anchoredPosition", _anchoredPosition);
    v("_interactDistance", _interactDistance);
}

void OnScreenMouse::OnEnable() {
    Touchscreen& screen = touch::Screen(world());
    _down = screen.onFingerDown.AddListener(this, [this](const Touch& t) { HandleFingerDown(t); });
    _move = screen.onFingerMove.AddListener(this, [this](const Touch& t) { HandleFingerMove(t); });
    _up = screen.onFingerUp.AddListener(this, [this](const Touch& t) { HandleLoseFinger(t); });
}

void OnScreenMouse::OnDisable() {
    Touchscreen& screen = touch::Screen(world());
    screen.onFingerDown.RemoveListener(_down);
    screen.onFingerMove.RemoveListener(_move);
    screen.onFingerUp.RemoveListener(_up);
}

float OnScreenMouse::Scale() const {
    const Vector2 reference = _canvas ? _canvas->referenceResolution : Vector2{1920, 1080};
    return CanvasLayout::Scale(reference, touch::WindowSize());
}

void OnScreenMouse::HandleFingerDown(const Touch& finger) {
    _delta = {};
    // The excluded rectangle is in canvas units, so pixels are divided by the scale: at scale 2 a
    // finger at (400, 300) is tested as (200, 150).
    const Vector2 p = finger.position / Scale();
    const UiRect excluded{_anchoredPosition.x, _anchoredPosition.y, _interactDistance.x, _interactDistance.y};
    if (excluded.Contains(p) || _movementFinger) return;
    _movementFinger = finger.touchId;
    _isDrag = true;
}

void OnScreenMouse::HandleFingerMove(const Touch&) {}

void OnScreenMouse::HandleLoseFinger(const Touch& finger) {
    if (!_movementFinger || *_movementFinger != finger.touchId) return;
    ReleaseFinger(finger.touchId);
}

void OnScreenMouse::ReleaseFinger(int fingerId) {
    if (!_movementFinger || *_movementFinger != fingerId) return;
    _movementFinger.reset();
    _isDrag = false;
    _delta = {};
}

// The finger stays held and Update keeps sending its deltas; ReleaseFinger is what ends the look.
void OnScreenMouse::Break() { _isDrag = false; }

Vector2 OnScreenMouse::FingerPosition() const {
    if (!_movementFinger) return {};
    for (const Touch& t : touch::Touches(world()))
        if (t.touchId == *_movementFinger) return t.position;
    // Zero also stands for a held finger missing from the touch list.
    return {};
}

void OnScreenMouse::Update() {
    if (_movementFinger) {
        _positionDrag = FingerPosition();
        const Vector2 zero{};
        // Zero means no position, so a hold with no saved position sends zero instead of a jump.
        // Moving from (100, 200) to (104, 197) sends (4, -3).
        if (_positionDrag != zero && _positionDragPrev != zero && _positionDrag != _positionDragPrev) {
            _delta = _positionDrag - _positionDragPrev;
            SendValueToControl(_delta);
        } else {
            _delta = {};
            SendValueToControl(Vector2{});
        }
    } else {
        _positionDrag = {};
        _positionDragPrev = {};
        // ReleaseFinger already cleared _delta, so this sends zero.
        SendValueToControl(_delta);
    }
}

void OnScreenMouse::LateUpdate() {
    if (_movementFinger) {
        _positionDragPrev = FingerPosition();
    } else {
        _positionDrag = {};
        _positionDragPrev = {};
    }
}

}  // namespace brisko
