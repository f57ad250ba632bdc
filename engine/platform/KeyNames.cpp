/*
 * Turns an SDL scancode into a key name, trying the contiguous runs first (letters, digits, keypad
 * digits, function keys) through small tables, then a switch for single keys. A code that matches
 * neither gives an empty view. The views point at static strings or literals, so callers need not
 * copy them while the program runs.
 */
#include "engine/platform/KeyNames.h"

#include <SDL2/SDL_scancode.h>

#include <string>

namespace brisko {

std::string_view KeyNameForScancode(int sc) {
    // The tables must be static: the returned view points into a string's own storage and would
    // dangle if the array died with the call. They are built once, on the first call.
    static const std::string letters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                            "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    static const std::string digits[10] = {"digit0", "digit1", "digit2", "digit3", "digit4",
                                           "digit5", "digit6", "digit7", "digit8", "digit9"};
    static const std::string numpad[10] = {"numpad0", "numpad1", "numpad2", "numpad3", "numpad4",
                                           "numpad5", "numpad6", "numpad7", "numpad8", "numpad9"};
    static const std::string fkeys[12] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"};
    // SDL numbers A to Z in order, so SDL_SCANCODE_C has offset 2 and gives "c". Scancodes stand
    // for physical positions, so on another layout the name can differ from the letter printed on
    // the key.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    // SDL places 0 after 9, not before 1, so 0 needs its own test and the rest shift by one:
    // SDL_SCANCODE_3 has offset 2 and picks digits[3].
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return digits[sc - SDL_SCANCODE_1 + 1];
    if (sc == SDL_SCANCODE_0) return digits[0];
    // The keypad digits have the same order, with 0 last.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return numpad[sc - SDL_SCANCODE_KP_1 + 1];
    if (sc == SDL_SCANCODE_KP_0) return numpad[0];
    // F13 and above lie outside this run and have no case below, so they come out empty.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return fkeys[sc - SDL_SCANCODE_F1];
    switch (sc) {
        case SDL_SCANCODE_SPACE: return "space";
        case SDL_SCANCODE_RETURN: return "enter";
        case SDL_SCANCODE_TAB: return "tab";
        case SDL_SCANCODE_GRAVE: return "backquote";
        case SDL_SCANCODE_APOSTROPHE: return "quote";
        case SDL_SCANCODE_SEMICOLON: return "semicolon";
        case SDL_SCANCODE_COMMA: return "comma";
        case SDL_SCANCODE_PERIOD: return "period";
        case SDL_SCANCODE_SLASH: return "slash";
        case SDL_SCANCODE_BACKSLASH: return "backslash";
        case SDL_SCANCODE_LEFTBRACKET: return "leftBracket";
        case SDL_SCANCODE_RIGHTBRACKET: return "rightBracket";
        case SDL_SCANCODE_MINUS: return "minus";
        case SDL_SCANCODE_EQUALS: return "equals";
        case SDL_SCANCODE_LSHIFT: return "leftShift";
        case SDL_SCANCODE_RSHIFT: return "rightShift";
        case SDL_SCANCODE_LALT: return "leftAlt";
        case SDL_SCANCODE_RALT: return "rightAlt";
        case SDL_SCANCODE_LCTRL: return "leftCtrl";
        case SDL_SCANCODE_RCTRL: return "rightCtrl";
        case SDL_SCANCODE_LGUI: return "leftMeta";
        case SDL_SCANCODE_RGUI: return "rightMeta";
        case SDL_SCANCODE_APPLICATION: return "contextMenu";
        case SDL_SCANCODE_ESCAPE: return "escape";
        case SDL_SCANCODE_LEFT: return "leftArrow";
        case SDL_SCANCODE_RIGHT: return "rightArrow";
        case SDL_SCANCODE_UP: return "upArrow";
        case SDL_SCANCODE_DOWN: return "downArrow";
        case SDL_SCANCODE_BACKSPACE: return "backspace";
        case SDL_SCANCODE_PAGEDOWN: return "pageDown";
        case SDL_SCANCODE_PAGEUP: return "pageUp";
        case SDL_SCANCODE_HOME: return "home";
        case SDL_SCANCODE_END: return "end";
        case SDL_SCANCODE_INSERT: return "insert";
        case SDL_SCANCODE_DELETE: return "delete";
        case SDL_SCANCODE_CAPSLOCK: return "capsLock";
        case SDL_SCANCODE_NUMLOCKCLEAR: return "numLock";
        case SDL_SCANCODE_PRINTSCREEN: return "printScreen";
        case SDL_SCANCODE_SCROLLLOCK: return "scrollLock";
        case SDL_SCANCODE_PAUSE: return "pause";
        // Keypad enter is distinct from "enter", so a caller that accepts either must test for
        // both.
        case SDL_SCANCODE_KP_ENTER: return "numpadEnter";
        case SDL_SCANCODE_KP_DIVIDE: return "numpadDivide";
        case SDL_SCANCODE_KP_MULTIPLY: return "numpadMultiply";
        case SDL_SCANCODE_KP_PLUS: return "numpadPlus";
        case SDL_SCANCODE_KP_MINUS: return "numpadMinus";
        case SDL_SCANCODE_KP_PERIOD: return "numpadPeriod";
        case SDL_SCANCODE_KP_EQUALS: return "numpadEquals";
        default: return {};
    }
}

}  // namespace brisko
