// Direct queries of named axes, buttons and keys, read from the same devices the action
// maps use (keyboard, mouse, first gamepad), as of the frame's input pass. For controllers
// that poll instead of listening to actions.
//
//   Axes:    "Horizontal" (a/d, arrows, left stick x), "Vertical" (w/s, arrows, left stick y),
//            "Mouse X", "Mouse Y" (pointer delta × 0.1 per pixel, right stick × 1).
//   Buttons: "Jump" (space, gamepad south), "Run" (left shift, left trigger),
//            "Fire1" (left mouse button), "Fire2" (right mouse button).
//   Keys:    key names of the action documents ("w", "space", "leftShift", "leftCtrl").
//
// An unknown name reads 0 / false and is reported once. Without an input system (a
// dedicated server) every query reads 0 / false.
#pragma once

#include <string_view>

namespace brisko {

class World;

class Input {
public:
    static float GetAxis(std::string_view axisName);
    static float GetAxis(World& world, std::string_view axisName);
    static bool GetButton(std::string_view buttonName);
    static bool GetButtonDown(std::string_view buttonName);
    static bool GetButtonUp(std::string_view buttonName);
    static bool GetKey(std::string_view key);
    static bool GetKeyDown(std::string_view key);
    static bool GetKeyUp(std::string_view key);

    static bool GetButton(World& world, std::string_view buttonName);
    static bool GetButtonDown(World& world, std::string_view buttonName);
    static bool GetKey(World& world, std::string_view key);
    static bool GetKeyDown(World& world, std::string_view key);
    static bool GetKeyUp(World& world, std::string_view key);
};

}  // namespace brisko
