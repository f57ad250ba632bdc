// Transport texts and the transport's log, shared by the native and the browser transport.
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "engine/net/Transport.h"

namespace brisko {

const char* ToString(TransportError e) {
    switch (e) {
        case TransportError::None: return "None";
        case TransportError::ConnectFailed: return "ConnectFailed";
        case TransportError::MessageTooLarge: return "MessageTooLarge";
        case TransportError::InvalidData: return "InvalidData";
        case TransportError::SocketError: return "SocketError";
        case TransportError::Refused: return "Refused";
        case TransportError::TimedOut: return "TimedOut";
        case TransportError::RateLimited: return "RateLimited";
        case TransportError::SendQueueFull: return "SendQueueFull";
    }
    return "?";
}

namespace {
std::mutex g_logMutex;
std::shared_ptr<ILogger> g_transportLogger;
}  // namespace

void TransportLog::Write(LogLevel level, std::string_view text) {
    std::shared_ptr<ILogger> logger;
    {
        std::lock_guard lock(g_logMutex);
        logger = g_transportLogger;
    }
    if (logger) logger->Write(level, text);
    else Log::Write(level, text);
}

std::shared_ptr<ILogger> TransportLog::GetLogger() {
    std::lock_guard lock(g_logMutex);
    return g_transportLogger;
}

namespace {
struct LimitedKey {
    std::chrono::steady_clock::time_point windowStart;
    int written = 0;
    int held = 0;
};
std::mutex g_limitMutex;
std::map<std::string, LimitedKey, std::less<>> g_limited;
constexpr int kLimitedLinesPerSecond = 5;
}  // namespace

std::shared_ptr<ILogger> TransportLog::SetLogger(std::shared_ptr<ILogger> logger) {
    {
        std::lock_guard lock(g_limitMutex);
        g_limited.clear();  // a new destination hears every kind of line afresh
    }
    std::lock_guard lock(g_logMutex);
    std::swap(g_transportLogger, logger);
    return logger;
}

void TransportLog::WriteLimited(std::string_view key, LogLevel level, std::string_view text) {
    int held = 0;
    {
        std::lock_guard lock(g_limitMutex);
        auto it = g_limited.find(key);
        if (it == g_limited.end()) it = g_limited.emplace(std::string(key), LimitedKey{}).first;
        auto& k = it->second;
        const auto now = std::chrono::steady_clock::now();
        if (now - k.windowStart >= std::chrono::seconds(1)) {
            k.windowStart = now;
            k.written = 0;
        }
        if (k.written >= kLimitedLinesPerSecond) {
            ++k.held;
            return;
        }
        ++k.written;
        held = std::exchange(k.held, 0);
    }
    if (held == 0) Write(level, text);
    else Write(level, std::string(text) + Format(" ({0} similar lines held back)", held));
}

}  // namespace brisko
