// Timed device events for automated runs (brisko --input-script FILE). A script is a
// JSON array of events, each with its time t in seconds since the start of the run:
//
//   {"t": 0.0, "key": "w", "down": true}          a key goes down or up
//   {"t": 0.5, "mouseDelta": [x, y]}             the mouse moves by (x, y), y up
//   {"t": 0.5, "mouseButton": "left", "down": true}    left, right, middle, forward, back
//   {"t": 0.5, "scroll": y}                      wheel, 120 per notch
//   {"t": 1.0, "click": [x, y]}                  left press and release at a screen point
//   {"t": 1.0, "text": "hello"}                  typed text
//   {"t": 1.0, "finger": 0, "down": [x, y]}      a finger comes down at a screen point
//   {"t": 1.1, "finger": 0, "move": [x, y]}      it moves there
//   {"t": 2.0, "finger": 0, "up": true}          it lifts
//   {"t": 1.0, "press": "PlayOnline"}            the shown button of that object name is pressed
//
// The player feeds every event whose t has come (t <= the frame's unscaled time) into
// the devices in the frame's platform-event step, in file order for equal times, so the
// frame's input pass sees them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace brisko {

struct InputScriptEvent {
    enum class Kind { Key, MouseDelta, MouseButton, Scroll, Click, Text, FingerDown, FingerMove, FingerUp, Press };
    double t = 0;
    Kind kind = Kind::Key;
    std::string name;  // key name, mouse button name, text, or the object name to press
    bool down = false;
    Vector2 vector;    // delta, click or finger point; scroll in y
    int finger = 0;    // finger number
};

/// Parses a script; false with a message naming the entry for anything malformed.
bool ParseInputScript(const std::string& text, std::vector<InputScriptEvent>& out, std::string& error);
bool LoadInputScript(const std::string& path, std::vector<InputScriptEvent>& out, std::string& error);

/// Plays a script into the world's devices from the frame loop.
class InputScriptPlayer : public WorldSystem {
public:
    /// Presses the widget the object name names; false when nothing pressable has it.
    using PressHandler = std::function<bool(World&, const std::string& objectName)>;

    explicit InputScriptPlayer(std::vector<InputScriptEvent> events, PressHandler press = {});
    void PlatformEvents(World& world) override;
    size_t played() const { return _next; }
    bool finished() const { return _next >= _events.size(); }

private:
    std::vector<InputScriptEvent> _events;
    PressHandler _press;
    size_t _next = 0;
};

}  // namespace brisko
