// The status text of the screens, reached from the course's interaction zones without the
// course depending on the screens. The status text installs both calls while it exists;
// empty calls mean it is absent, and the hint is not shown.
#pragma once

#include <functional>
#include <string>

namespace brisko {

struct StatusTextHook {
    /// Appends a line break and the text.
    static inline std::function<void(const std::string&)> addText;
    /// Deletes every line break followed by the text.
    static inline std::function<void(const std::string&)> removeText;

    static void AddText(const std::string& text) {
        if (addText) addText(text);
    }
    static void RemoveText(const std::string& text) {
        if (removeText) removeText(text);
    }
};

}  // namespace brisko
