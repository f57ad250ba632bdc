/*
 * Filters nothing: a log call is formatted into text, then handed to the single process-wide
 * logger, which is a console logger until replaced. A mutex guards only the shared slot that holds
 * that logger, not the writing itself. A scoped capture swaps its own logger into the slot and
 * puts the former one back when it ends, so nested captures must end in reverse order.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace brisko {

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void ConsoleLogger::Write(LogLevel level, std::string_view text) {
    // A string_view need not end in a zero byte, so the length is passed as the precision.
    std::fprintf(stderr, "[%s] %.*s\n", ToString(level), static_cast<int>(text.size()), text.data());
}

void CapturingLogger::Write(LogLevel level, std::string_view text) { _entries.push_back({level, std::string(text)}); }

bool CapturingLogger::Contains(std::string_view text) const {
    for (auto& e : _entries)
        if (e.text.find(text) != std::string::npos) return true;
    return false;
}

bool CapturingLogger::Contains(LogLevel level, std::string_view text) const {
    for (auto& e : _entries)
        if (e.level == level && e.text.find(text) != std::string::npos) return true;
    return false;
}

size_t CapturingLogger::Count(LogLevel level) const {
    size_t n = 0;
    for (auto& e : _entries) n += e.level == level;
    return n;
}

namespace detail {
std::string FormatArgs(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '{') {
            size_t close = format.find('}', i);
            if (close != std::string_view::npos && close > i + 1) {
                auto inner = format.substr(i + 1, close - i - 1);
                size_t idx = 0;
                bool digits = !inner.empty();
                for (char c : inner) {
                    if (c < '0' || c > '9') { digits = false; break; }
                    idx = idx * 10 + static_cast<size_t>(c - '0');
                }
                // A placeholder with no matching argument stays as text: with one argument, "{0}
                // {1}" becomes "a {1}".
                if (digits && idx < args.size()) {
                    out += args[idx];
                    i = close;
                    continue;
                }
            }
        }
        out += format[i];
    }
    return out;
}
}  // namespace detail

namespace {
std::mutex& LoggerMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ILogger>& LoggerSlot() {
    // Built on first use, so logging from another file's static initialiser still finds a logger.
    static std::shared_ptr<ILogger> logger = std::make_shared<ConsoleLogger>();
    return logger;
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    std::shared_ptr<ILogger> logger;
    {
        std::lock_guard lock(LoggerMutex());
        logger = LoggerSlot();
    }
    // Writing after the lock is released lets a logger log or swap loggers without deadlock; the
    // copied pointer keeps it alive meanwhile. A null logger drops the line.
    if (logger) logger->Write(level, text);
}

std::shared_ptr<ILogger> Log::SetLogger(std::shared_ptr<ILogger> logger) {
    std::lock_guard lock(LoggerMutex());
    auto old = LoggerSlot();
    LoggerSlot() = std::move(logger);
    return old;
}

std::shared_ptr<ILogger> Log::GetLogger() {
    std::lock_guard lock(LoggerMutex());
    return LoggerSlot();
}

ScopedLogCapture::ScopedLogCapture() : _logger(std::make_shared<CapturingLogger>()) {
    _previous = Log::SetLogger(_logger);
}
ScopedLogCapture::~ScopedLogCapture() { Log::SetLogger(_previous); }

}  // namespace brisko
