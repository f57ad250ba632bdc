/*
 * Tracks one finger through the touchscreen's events and turns its offset from the landing point
 * into a control value. HandleFingerDown claims a finger by id, HandleFingerMove updates the value
 * for that id, and HandleLoseFinger drops the claim and zeroes the value. The handlers only store
 * the value; Update sends it every frame. The listeners are registered in OnEnable and removed in
 * OnDisable by the ids saved there.
 */
#include "game/input/OnScreenStickTouch.h"

#include "engine/render/CanvasLayout.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void OnScreenStickTouch::Fields(FieldVisitor& v) {
    v("_images", _images);
    v("_bg", _bg);
    v("_joydtick", _joydtick);
    v("_canvas", _canvas);
    v("_anchoredPosition", _anchoredPosition);
    v("_interactDistance", _interactDistance);
    v("_movementRange", _movementRange);
    v("_controlPath", _controlPath);
}

void OnScreenStickTouch::OnEnable() {
    Touchscreen& screen = touch::Screen(world());
    _down = screen.onFingerDown.AddListener(this, [this](const Touch& t) { HandleFingerDown(t); });
    _move = screen.onFingerMove.AddListener(this, [this](const Touch& t) { HandleFingerMove(t); });
    _up = screen.onFingerUp.AddListener(this, [this](const Touch& t) { HandleLoseFinger(t); });
}

void OnScreenStickTouch::OnDisable() {
    Touchscreen& screen = touch::Screen(world());
    screen.onFingerDown.RemoveListener(_down);
    screen.onFingerMove.RemoveListener(_move);
    screen.onFingerUp.RemoveListener(_up);
}

void OnScreenStickTouch::Start() {
    if (auto* rt = GetComponent<RectTransform>()) _startPos = rt->anchoredPosition;
}

// Screen pixels divided by this give canvas units; without a canvas the reference size is 1920 by
// 1080.
float OnScreenStickTouch::Scale() const {
    const Vector2 reference = _canvas ? _canvas->referenceResolution : Vector2{1920, 1080};
    return CanvasLayout::Scale(reference, touch::WindowSize());
}

void OnScreenStickTouch::PlaceCentred(RectTransform* rt, Vector2 centre) {
    // Subtracting half the size makes a 100 by 100 rect centred on (200, 300) sit at (150, 250).
    if (rt) rt->anchoredPosition = centre - rt->sizeDelta * 0.5f;
}

void OnScreenStickTouch::HandleFingerDown(const Touch& finger) {
    const Vector2 p = finger.position / Scale();
    // _interactDistance is a half-extent and the edges are outside: centre 200 with distance 150
    // accepts x strictly between 50 and 350.
    const bool inside = p.x > _anchoredPosition.x - _interactDistance.x && p.x < _anchoredPosition.x + _interactDistance.x &&
                        p.y > _anchoredPosition.y - _interactDistance.y && p.y < _anchoredPosition.y + _interactDistance.y;
    if (!inside || _movementFinger) return;
    _movementFinger = finger.touchId;
    _startPos = p;
    for (const Ref<Image>& image : {_bg, _joydtick}) {
        touch::Show(image, true);
        if (Image* i = image.get()) PlaceCentred(i->GetComponent<RectTransform>(), _startPos);
    }
}

void OnScreenStickTouch::HandleFingerMove(const Touch& finger) {
    if (!_movementFinger || *_movementFinger != finger.touchId) return;
    _screenPosition = finger.position / Scale();
    PlaceCentred(GetComponent<RectTransform>(), _screenPosition);
    // Without a positive range the rect still follows the finger, but the value stays as it was.
    if (!(_movementRange > 0)) return;
    // Each axis is clamped alone: with a range of 50, an offset of (80, -25) gives (1, -0.5).
    _pos.x = std::clamp(_screenPosition.x - _startPos.x, -_movementRange, _movementRange) / _movementRange;
    _pos.y = std::clamp(_screenPosition.y - _startPos.y, -_movementRange, _movementRange) / _movementRange;
}

void OnScreenStickTouch::HandleLoseFinger(const Touch& finger) {
    if (!_movementFinger || *_movementFinger != finger.touchId) return;
    _movementFinger.reset();
    if (auto* rt = GetComponent<RectTransform>()) {
        Vector2 knob = _joydtick && _joydtick->GetComponent<RectTransform>()
                           ? _joydtick->GetComponent<RectTransform>()->sizeDelta
                           : Vector2{};
        rt->anchoredPosition = _startPos - knob * 0.5f;
    }
    _pos = {};
    _downPosition = {};
    touch::Show(_bg, false);
    touch::Show(_joydtick, false);
}

void OnScreenStickTouch::Update() {
    SendValueToControl(_pos);
    touch::Fade(_images);
}

}  // namespace brisko
