/*
 * Turns touch events into the state of a floating joystick. While enabled it listens to the
 * touchscreen; the first finger down on the left half claims the joystick, its moves set the knob
 * and MovementAmount, and its lift releases both. _movementFinger holds the claiming touch's id
 * and gates all three handlers. Update separately writes diagnostic text.
 */
#include "game/input/PlayerTouchMovement.h"

#include "engine/core/Log.h"
#include "game/input/TouchCommon.h"

namespace brisko {

void PlayerTouchMovement::Fields(FieldVisitor& v) {
    v("JoystickSize", JoystickSize);
    v("Joystick", Joystick);
    v("_label", _label);
}

// The returned ids are kept because OnDisable needs them to remove exactly these listeners.
void PlayerTouchMovement::OnEnable() {
    Touchscreen& screen = touch::Screen(world());
    _down = screen.onFingerDown.AddListener(this, [this](const Touch& t) { HandleFingerDown(t); });
    _up = screen.onFingerUp.AddListener(this, [this](const Touch& t) { HandleLoseFinger(t); });
    _move = screen.onFingerMove.AddListener(this, [this](const Touch& t) { HandleFingerMove(t); });
}

void PlayerTouchMovement::OnDisable() {
    Touchscreen& screen = touch::Screen(world());
    screen.onFingerDown.RemoveListener(_down);
    screen.onFingerUp.RemoveListener(_up);
    screen.onFingerMove.RemoveListener(_move);
}

void PlayerTouchMovement::HandleFingerDown(const Touch& finger) {
    const Vector2 screen = touch::WindowSize();
    // A second finger is ignored while one is held. The middle itself counts as left: in a window
    // 1000 wide, x=500 is accepted and 501 is not.
    if (_movementFinger || finger.position.x > screen.x / 2) return;
    _movementFinger = finger.touchId;
    _fingerStart = _fingerCurrent = finger.position;
    MovementAmount = {};
    FloatingJoystick* joystick = Joystick.get();
    if (!joystick) return;
    joystick->gameObject().SetActive(true);
    if (RectTransform* rt = joystick->rectTransform.get()) {
        rt->sizeDelta = JoystickSize;
        Vector2 p = finger.position;
        p.x = std::max(p.x, JoystickSize.x / 2);
        // Keeps the joystick inside the window vertically: with size 300 and height 1080, y stays
        // within 150 to 930. The inner max matters in a window lower than the joystick, because
        // std::clamp requires its upper bound not to be below the lower one.
        p.y = std::clamp(p.y, JoystickSize.y / 2, std::max(JoystickSize.y / 2, screen.y - JoystickSize.y / 2));
        rt->anchoredPosition = p;
    }
}

void PlayerTouchMovement::HandleFingerMove(const Touch& finger) {
    if (!_movementFinger || *_movementFinger != finger.touchId) return;
    _fingerCurrent = finger.position;
    FloatingJoystick* joystick = Joystick.get();
    RectTransform* rt = joystick ? joystick->rectTransform.get() : nullptr;
    const float r = JoystickSize.x / 2;
    // Written as a negation so that a NaN radius is refused along with zero and negative ones,
    // before the division by r.
    if (!rt || !(r > 0)) return;
    // Measured from the joystick's placed centre, which can differ from where the finger landed.
    // With r=150, an offset of (300, 0) is cut to (150, 0) and gives an amount of (1, 0).
    Vector2 d = finger.position - rt->anchoredPosition;
    if (d.magnitude() > r) d = d.normalized() * r;
    if (RectTransform* knob = joystick->Knob.get()) knob->anchoredPosition = d;
    MovementAmount = d / r;
}

void PlayerTouchMovement::HandleLoseFinger(const Touch& finger) {
    if (!_movementFinger || *_movementFinger != finger.touchId) return;
    _movementFinger.reset();
    MovementAmount = {};
    if (FloatingJoystick* joystick = Joystick.get()) {
        if (RectTransform* knob = joystick->Knob.get()) knob->anchoredPosition = {};
        joystick->gameObject().SetActive(false);
    }
}

std::vector<std::string> PlayerTouchMovement::DiagnosticLines() const {
    std::vector<std::string> lines;
    auto vec = [](Vector2 v) { return Format("({0}, {1})", v.x, v.y); };
    if (_movementFinger) {
        lines.push_back(Format("Finger Start Position: {0}", vec(_fingerStart)));
        lines.push_back(Format("Finger Current Position: {0}", vec(_fingerCurrent)));
    } else {
        lines.push_back("No Current Movement Touch");
    }
    const Vector2 screen = touch::WindowSize();
    lines.push_back(Format("Screen Size ({0}, {1})", screen.x, screen.y));
    return lines;
}

void PlayerTouchMovement::Update() {
    Text* label = _label.get();
    if (!label) return;
    std::string text;
    // The newline goes before each line except the first, so the text has no blank edge.
    for (auto& line : DiagnosticLines()) text += (text.empty() ? "" : "\n") + line;
    label->SetText(text);
}

}  // namespace brisko
