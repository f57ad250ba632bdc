// What a player name may hold: no rich-text mark-up, no control characters, valid UTF-8,
// trimmed, and at most kMaxCodePoints code points. The sender cleans the name it sends;
// the server refuses one that is not clean (only a modified client sends such a name).
#pragma once

#include <cstddef>
#include <string>

namespace brisko {

struct NameRules {
    static constexpr size_t kMaxCodePoints = 24;
    /// The name as it may be shown and sent.
    static std::string Clean(const std::string& name);
    static bool IsClean(const std::string& name) { return Clean(name) == name; }
};

}  // namespace brisko
