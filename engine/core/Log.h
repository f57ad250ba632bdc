// Log lines at info, warning or error level, with {0}-style placeholders.
#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

enum class LogLevel { Info, Warning, Error };
const char* ToString(LogLevel level);

class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

/// Writes to standard error, one line each.
class ConsoleLogger : public ILogger {
public:
    void Write(LogLevel level, std::string_view text) override;
};

/// Keeps every line, for tests.
class CapturingLogger : public ILogger {
public:
    struct Entry {
        LogLevel level;
        std::string text;
    };
    void Write(LogLevel level, std::string_view text) override;
    const std::vector<Entry>& Entries() const { return _entries; }
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    size_t Count(LogLevel level) const;
    void Clear() { _entries.clear(); }

private:
    std::vector<Entry> _entries;
};

namespace detail {
template <class T>
std::string LogArg(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "True" : "False";
    } else {
        std::ostringstream os;
        os << v;
        return os.str();
    }
}
std::string FormatArgs(std::string_view format, const std::vector<std::string>& args);
}  // namespace detail

/// Replaces {0}, {1}, ... with the arguments; other braces stay as they are.
template <class... A>
std::string Format(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return std::string(format);
    } else {
        return detail::FormatArgs(format, {detail::LogArg(args)...});
    }
}

class Log {
public:
    template <class... A>
    static void Info(std::string_view format, const A&... args) { Write(LogLevel::Info, Format(format, args...)); }
    template <class... A>
    static void Warning(std::string_view format, const A&... args) {
        Write(LogLevel::Warning, Format(format, args...));
    }
    template <class... A>
    static void Error(std::string_view format, const A&... args) { Write(LogLevel::Error, Format(format, args...)); }

    static void Write(LogLevel level, std::string_view text);
    /// Replaces the process logger; returns the previous one.
    static std::shared_ptr<ILogger> SetLogger(std::shared_ptr<ILogger> logger);
    static std::shared_ptr<ILogger> GetLogger();
};

/// Installs a capturing logger for the lifetime of the object.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    CapturingLogger& operator*() { return *_logger; }
    CapturingLogger* operator->() { return _logger.get(); }

private:
    std::shared_ptr<CapturingLogger> _logger;
    std::shared_ptr<ILogger> _previous;
};

}  // namespace brisko
