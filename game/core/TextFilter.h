// The word filter as the name panel and the chat see it: the live filter list installs
// its ReplaceText here; without one, text passes unchanged.
#pragma once

#include <functional>
#include <string>

namespace brisko {

struct TextFilter {
    static inline std::function<std::string(const std::string&)> replace;
    static std::string Apply(const std::string& text) { return replace ? replace(text) : text; }
};

}  // namespace brisko
