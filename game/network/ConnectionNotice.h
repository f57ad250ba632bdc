// A line across the top of the screen about the link to the server: "connection lost,
// reconnecting" with the seconds since, while the client tries to get back; then, if it
// could not, why it is back in the menu (its progress is in its own save and stays).
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class ConnectionNotice {
public:
    /// Shows the line in the world's current scene (made again after a scene load).
    void Show(World& world, const std::string& line);
    void Hide(World& world);
    /// What is shown now (empty: nothing).
    const std::string& shown() const { return _shown; }

    static std::string ReconnectingLine(double seconds);
    static std::string GaveUpLine(const std::string& why);

private:
    Ref<GameObject> _notice;
    std::string _shown;
};

}  // namespace brisko
