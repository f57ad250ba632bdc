// A logger that drops every line: the transport's chatter while the menu tries servers.
#pragma once

#include "engine/core/Log.h"

namespace brisko {

class SilentLogger : public ILogger {
public:
    void Write(LogLevel, std::string_view) override {}
};

}  // namespace brisko
