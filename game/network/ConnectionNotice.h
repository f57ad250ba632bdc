// A line across the top of the screen about the link to the server: "connection lost,
// reconnecting" with the seconds since, while the client tries to get back; then, if it
// could not, why it is back in the menu (its progress is in its own save and stays).
#pragma once

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/NoticeStrip.h"

namespace brisko {

class ConnectionNotice : public NoticeStrip {
public:
    ConnectionNotice() : NoticeStrip({"ConnectionNotice", 70, 70, 56, {0.1f, 0.1f, 0.1f, 0.85f}, 28}) {}

    static std::string ReconnectingLine(double seconds);
    static std::string GaveUpLine(const std::string& why);
};

}  // namespace brisko
