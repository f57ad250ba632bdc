// Shared by the fuzz targets: a silent log (a target must not spend its time printing),
// and the inputs as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Log.h"

namespace brisko::fuzz {

class SilentLogger : public ILogger {
public:
    void Write(LogLevel, std::string_view) override {}
};

inline void SilenceLogs() {
    static bool done = false;
    if (done) return;
    done = true;
    Log::SetLogger(std::make_shared<SilentLogger>());
}

inline std::string AsText(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace brisko::fuzz
