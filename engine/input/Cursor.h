// The pointer's lock state, set by game code and applied to the window by the platform
// layer (locked: hidden and reporting relative motion only).
#pragma once

namespace brisko {

enum class CursorLockMode { None, Locked, Confined };

struct Cursor {
    static inline CursorLockMode lockState = CursorLockMode::None;
    static inline bool visible = true;
};

}  // namespace brisko
