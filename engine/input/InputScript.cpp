/*
 * Turns a JSON script into a time-ordered list of device events and feeds them to the world's
 * keyboard, mouse and touchscreen as the clock reaches them. Parsing does the checking: it stops
 * at the first bad entry, leaves the list empty and explains why in the error text. The player
 * therefore replays events without checking them again. It relies on the ascending order that
 * parsing sets up, and keeps its place in the list from one frame to the next.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"

namespace brisko {

using nlohmann::json;

namespace {

// Parsing uses this to check a name, and the player uses it again to turn the stored name into a
// button. Case is ignored, and out is left untouched when the name is unknown.
bool MouseButtonOf(std::string_view name, MouseButton& out) {
    struct {
        const char* name;
        MouseButton button;
    } names[] = {{"left", MouseButton::Left},
                 {"right", MouseButton::Right},
                 {"middle", MouseButton::Middle},
                 {"forward", MouseButton::Forward},
                 {"back", MouseButton::Back}};
    for (auto& n : names)
        if (EqualsIgnoreCase(name, n.name)) {
            out = n.button;
            return true;
        }
    return false;
}

// Accepts numbers from -1e9 to 1e9 inclusive, so the narrowing to float cannot overflow. The type
// test has to come first because get<double>() throws on a string or null.
bool Finite(const json& j, float& out) {
    if (!j.is_number()) return false;
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e9) return false;
    out = static_cast<float>(d);
    return true;
}

// Needs exactly two elements. If only the second one is bad, out.x has already been written, so
// callers must drop the event on false.
bool Pair(const json& j, Vector2& out) {
    return j.is_array() && j.size() == 2 && Finite(j[0], out.x) && Finite(j[1], out.y);
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<InputScriptEvent>& out, std::string& error) {
    out.clear();
    json doc = brisko::ParseJson(text);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!doc.is_array()) {
        error = "expected a JSON array of events";
        return false;
    }
    static const char* kinds[] = {"key", "mouseDelta", "mouseButton", "scroll", "click", "text", "finger", "press"};
    for (size_t i = 0; i < doc.size(); ++i) {
        const json& e = doc[i];
        // Always returns false, so a check can report and leave in one statement. It also drops
        // the entries already accepted, so a caller never sees half a script.
        auto fail = [&](const std::string& why) {
            error = "event " + std::to_string(i) + ": " + why;
            out.clear();
            return false;
        };
        if (!e.is_object()) return fail("expected an object");
        InputScriptEvent ev;
        auto t = e.find("t");
        if (t == e.end() || !t->is_number() || !std::isfinite(t->get<double>()) || t->get<double>() < 0)
            return fail("\"t\" must be a number of seconds, 0 or more");
        ev.t = t->get<double>();
        int found = 0;
        // Counts the kind members present: {"key": "w", "text": "a"} gives 2 and is refused, as is
        // an entry with none. "down", "move" and "up" are not kinds, since they only qualify one,
        // and other unknown members pass unnoticed.
        for (auto* k : kinds) found += e.contains(k) ? 1 : 0;
        if (found != 1) return fail("needs exactly one of key, mouseDelta, mouseButton, scroll, click, text, finger, press");
        // Accepts only a JSON boolean, so 1 or "true" is refused. Finger events don't use it,
        // because their "down" holds a point.
        auto needDown = [&](bool& down) {
            auto d = e.find("down");
            if (d == e.end() || !d->is_boolean()) return false;
            down = d->get<bool>();
            return true;
        };
        if (e.contains("key")) {
            ev.kind = InputScriptEvent::Kind::Key;
            if (!e["key"].is_string()) return fail("\"key\" must be a key name");
            ev.name = e["key"].get<std::string>();
            auto& keys = InputLayouts::KeyNames();
            auto it = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return EqualsIgnoreCase(k, ev.name); });
            if (it == keys.end()) return fail("unknown key \"" + ev.name + "\"");
            // Stores the layout's own spelling, so a script may write the key in any case.
            ev.name = *it;
            if (!needDown(ev.down)) return fail("a key event needs \"down\": true or false");
        } else if (e.contains("mouseDelta")) {
            ev.kind = InputScriptEvent::Kind::MouseDelta;
            if (!Pair(e["mouseDelta"], ev.vector)) return fail("\"mouseDelta\" must be [x, y]");
        } else if (e.contains("mouseButton")) {
            ev.kind = InputScriptEvent::Kind::MouseButton;
            MouseButton b;
            if (!e["mouseButton"].is_string() || !MouseButtonOf(e["mouseButton"].get<std::string>(), b))
                return fail("\"mouseButton\" must be left, right, middle, forward or back");
            // The name is kept as written and b is discarded; the player looks the button up
            // again.
            ev.name = e["mouseButton"].get<std::string>();
            if (!needDown(ev.down)) return fail("a mouse button event needs \"down\": true or false");
        } else if (e.contains("scroll")) {
            ev.kind = InputScriptEvent::Kind::Scroll;
            if (!Finite(e["scroll"], ev.vector.y)) return fail("\"scroll\" must be a number (120 per notch)");
        } else if (e.contains("finger")) {
            const json& f = e["finger"];
            // A value such as 1.0 is refused because JSON reads it as a float. The range is tested
            // on the wide type, before the cast to int could cut it down.
            if (!f.is_number_integer() || f.get<long long>() < 0 || f.get<long long>() > 1000)
                return fail("\"finger\" must be a finger number from 0 to 1000");
            ev.finger = static_cast<int>(f.get<long long>());
            const int parts = (e.contains("down") ? 1 : 0) + (e.contains("move") ? 1 : 0) + (e.contains("up") ? 1 : 0);
            if (parts != 1) return fail("a finger event needs exactly one of \"down\": [x, y], \"move\": [x, y], \"up\": true");
            if (e.contains("down")) {
                ev.kind = InputScriptEvent::Kind::FingerDown;
                if (!Pair(e["down"], ev.vector)) return fail("a finger's \"down\" must be [x, y]");
            } else if (e.contains("move")) {
                ev.kind = InputScriptEvent::Kind::FingerMove;
                if (!Pair(e["move"], ev.vector)) return fail("a finger's \"move\" must be [x, y]");
            } else {
                ev.kind = InputScriptEvent::Kind::FingerUp;
                if (!e["up"].is_boolean() || !e["up"].get<bool>()) return fail("a finger's \"up\" must be true");
            }
        } else if (e.contains("click")) {
            ev.kind = InputScriptEvent::Kind::Click;
            if (!Pair(e["click"], ev.vector)) return fail("\"click\" must be [x, y]");
        } else if (e.contains("press")) {
            ev.kind = InputScriptEvent::Kind::Press;
            if (!e["press"].is_string() || e["press"].get<std::string>().empty())
                return fail("\"press\" must be the name of a button's object");
            ev.name = e["press"].get<std::string>();
        } else {
            // Only "text" can reach this branch, since exactly one kind was found above. An empty
            // string is accepted here, unlike for "press".
            ev.kind = InputScriptEvent::Kind::Text;
            if (!e["text"].is_string()) return fail("\"text\" must be a string");
            ev.name = e["text"].get<std::string>();
        }
        out.push_back(std::move(ev));
    }
    // The player stops at the first event that isn't due yet, so an early one listed late would be
    // held back without this sort. Stability matters too: a key's down and up at the same t must
    // stay in file order, or the key would end up held.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.t < b.t; });
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<InputScriptEvent>& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ParseInputScript(ss.str(), out, error)) {
        // Puts the path in front of the parser's message, giving for example "run.json: event 2:
        // expected an object".
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Takes the events in the order given and does not sort them, so a list built without the parser
// must already ascend in t.
InputScriptPlayer::InputScriptPlayer(std::vector<InputScriptEvent> events, PressHandler press)
    : _events(std::move(events)), _press(std::move(press)) {}

void InputScriptPlayer::PlatformEvents(World& world) {
    auto& input = InputSystem::Ensure(world);
    // The small margin absorbs rounding in the summed clock. Ten steps of 0.1 add up to
    // 0.9999999999999999, yet an event at t = 1.0 still plays in that frame.
    const double now = world.time().unscaledTime + 1e-9;
    // A long frame plays everything that came due during it, in one call. Because _next is a
    // member, each event is played once.
    for (; _next < _events.size() && _events[_next].t <= now; ++_next) {
        const auto& e = _events[_next];
        MouseButton b = MouseButton::Left;
        switch (e.kind) {
            case InputScriptEvent::Kind::Key: input.keyboard().SetKey(e.name, e.down); break;
            case InputScriptEvent::Kind::MouseDelta: input.mouse().MoveBy(e.vector); break;
            case InputScriptEvent::Kind::MouseButton:
                MouseButtonOf(e.name, b);
                input.mouse().SetButton(b, e.down);
                break;
            case InputScriptEvent::Kind::Scroll: input.mouse().Scroll(e.vector.y); break;
            case InputScriptEvent::Kind::Click:
                // The pointer has to move first so that the press lands on the given point. Press
                // and release both happen before the frame's input pass.
                input.mouse().WarpTo(e.vector);
                input.mouse().Press(MouseButton::Left);
                input.mouse().Release(MouseButton::Left);
                break;
            case InputScriptEvent::Kind::Text: input.keyboard().Type(e.name); break;
            // A finger already down (or not down) is the script's slip: the touchscreen refuses it.
            case InputScriptEvent::Kind::FingerDown: input.touchscreen().BeginTouch(e.finger, e.vector); break;
            case InputScriptEvent::Kind::FingerMove: input.touchscreen().MoveTouch(e.finger, e.vector); break;
            case InputScriptEvent::Kind::FingerUp: input.touchscreen().EndTouch(e.finger); break;
            // Testing _press first matters because calling an empty std::function throws. A press
            // that fails still counts as played and is not tried again in a later frame.
            case InputScriptEvent::Kind::Press:
                // A script may run ahead of the screen it expects: the press is skipped, not fatal.
                if (_press && _press(world, e.name))
                    Log::Info("Input script: pressed {0} at {1} s", e.name, e.t);
                else
                    Log::Warning("Input script: no shown button {0} to press at {1} s", e.name, e.t);
                break;
        }
    }
}

}  // namespace brisko
