// Shared by the fuzz targets: a silent log (a target must not spend its time printing),
// and the inputs as text.
#pragma once

#include <cstddef>
#include <algorithm>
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

/// The input as text, with runs: the byte 0xF5 (never in UTF-8 text), a count byte N and a
/// byte C stand for C repeated (N + 1) * 1024 times, so an input within libFuzzer's length
/// cap reaches documents of a megabyte, such as 100,000 nested arrays. A marker cut short by
/// the end of the input is kept as it is. The whole text stops growing at 1 MiB.
inline std::string ExpandRuns(const uint8_t* data, size_t size) {
    constexpr uint8_t kMarker = 0xF5;
    constexpr size_t kMaxText = size_t{1} << 20;
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == kMarker && i + 2 < size) {
            size_t n = (size_t{data[i + 1]} + 1) * 1024;
            out.append(std::min(n, kMaxText - std::min(kMaxText, out.size())), static_cast<char>(data[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(data[i]);
        }
    }
    return out;
}

}  // namespace brisko::fuzz
