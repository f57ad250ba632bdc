// A logger that discards everything: the transport's lines are silenced with it while a
// connection attempt runs. Every operation does nothing; none fails.
#pragma once

#include "engine/core/Log.h"

namespace brisko {

class SilentLogger : public ILogger {
public:
    void Write(LogLevel, std::string_view) override {}
    /// No kind of line is allowed through.
    bool IsLogTypeAllowed(LogLevel) const { return false; }
    bool logEnabled() const { return false; }
    void SetLogEnabled(bool) {}
};

}  // namespace brisko
