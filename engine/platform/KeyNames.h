// Names of keyboard keys as the input documents spell them, from SDL scancodes.
#pragma once

#include <string_view>

namespace brisko {

/// The key name for an SDL scancode ("w", "space", "leftShift"), or empty for keys the
/// keyboard layout does not list.
std::string_view KeyNameForScancode(int scancode);

}  // namespace brisko
