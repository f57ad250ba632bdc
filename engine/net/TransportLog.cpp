// Transport texts and the transport's log, shared by the native and the browser transport.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/net/Transport.h"

namespace brisko {

// Names transport errors for log lines and passes the transport's log text to a replaceable
// logger, or to the process log when none is set. Two throttles sit in front of that output: one
// holds back repeats of a key and mentions the number held in its next line, the other also counts
// events by kind and sums them up per window. Both decide under one mutex and write after
// releasing it, while the logger pointer has a mutex of its own. Summaries appear only when
// another event of that name or a flush finds the window over.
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
        // The lock covers only the pointer copy. The copy keeps the logger alive if another thread
        // replaces it meanwhile, and a logger that calls back into this class does not deadlock.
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
    // So far in the past that the first line for a key always opens a fresh second.
    double windowStart = -1e300;
    int written = 0;
    int held = 0;
};
// An event's count over the summary window, by kind, and its lines in the current second.
struct TalliedEvent {
    LogLevel level = LogLevel::Info;
    // Tally sets this to the current time when it creates the entry; left at 0, the first window
    // would look long over.
    double windowStart = 0;
    double secondStart = -1e300;
    int linesThisSecond = 0;
    bool held = false;
    uint64_t total = 0;
    std::map<std::string, uint64_t, std::less<>> kinds;
};
// Guards both maps and the clock below. It is never held together with g_logMutex.
std::mutex g_limitMutex;
std::map<std::string, LimitedKey, std::less<>> g_limited;
std::map<std::string, TalliedEvent, std::less<>> g_tallies;
std::function<double()> g_clock;
constexpr int kLimitedLinesPerSecond = 5;
constexpr double kSummarySeconds = 10;

// Called with g_limitMutex held, so a replacement clock must not call back into the functions that
// take that lock.
double Now() {
    if (g_clock) return g_clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: for 1204 that is before the
        // 2, giving "1,204".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

/// The summary of an event whose window is over, if lines were held back in it; the
/// window starts again either way. Called with g_limitMutex held.
std::string DueSummary(const std::string& event, TalliedEvent& t, double now) {
    if (now - t.windowStart < kSummarySeconds) return {};
    std::string text;
    if (t.held && t.total > 0) {
        std::vector<std::pair<std::string, uint64_t>> kinds(t.kinds.begin(), t.kinds.end());
        // The map hands the kinds over in name order, and the stable sort keeps that order among
        // equal counts.
        std::stable_sort(kinds.begin(), kinds.end(), [](auto& a, auto& b) { return a.second > b.second; });
        // The real elapsed time is printed, since a window closes only when somebody looks: after
        // a 14 s gap it says 14, not 10.
        text = Format("{0} {1} in the last {2} s", Thousands(t.total), event, static_cast<long long>(std::lround(now - t.windowStart)));
        std::string parts;
        for (auto& [kind, n] : kinds)
            if (!kind.empty()) parts += (parts.empty() ? "" : ", ") + Thousands(n) + " " + kind;
        if (!parts.empty()) text += ": " + parts;
    }
    t.windowStart = now;
    t.held = false;
    t.total = 0;
    t.kinds.clear();
    return text;
}
}  // namespace

std::shared_ptr<ILogger> TransportLog::SetLogger(std::shared_ptr<ILogger> logger) {
    {
        std::lock_guard lock(g_limitMutex);
        g_limited.clear();  // a new destination hears every kind of line afresh
        g_tallies.clear();
    }
    std::lock_guard lock(g_logMutex);
    // After the swap the parameter holds the previous logger, which is handed back to the caller.
    std::swap(g_transportLogger, logger);
    return logger;
}

void TransportLog::SetClock(std::function<double()> seconds) {
    std::lock_guard lock(g_limitMutex);
    g_clock = std::move(seconds);
    // Stored start times belong to the old clock. A start of 1000 against a new clock at 0 would
    // keep a window open until the new one caught up.
    g_limited.clear();
    g_tallies.clear();
}

void TransportLog::Tally(std::string_view event, std::string_view kind, LogLevel level, std::string_view text) {
    std::string summary;
    LogLevel summaryLevel = level;
    bool write = false;
    {
        std::lock_guard lock(g_limitMutex);
        const double now = Now();
        auto it = g_tallies.find(event);
        if (it == g_tallies.end()) {
            it = g_tallies.emplace(std::string(event), TalliedEvent{}).first;
            it->second.windowStart = now;
        }
        auto& t = it->second;
        // Taken before the level is overwritten, so the summary carries the level of the last
        // event it counts.
        summaryLevel = t.level;
        // Closes an old window before this event is counted, so the event falls into the new one.
        summary = DueSummary(it->first, t, now);
        t.level = level;
        ++t.total;
        auto k = t.kinds.find(kind);
        if (k == t.kinds.end()) k = t.kinds.emplace(std::string(kind), 0).first;
        ++k->second;
        // The second runs from the first event that opens it, not from whole clock seconds.
        if (now - t.secondStart >= 1) {
            t.secondStart = now;
            t.linesThisSecond = 0;
        }
        write = t.linesThisSecond < kLimitedLinesPerSecond;
        if (write) ++t.linesThisSecond;
        else t.held = true;
    }
    if (!summary.empty()) Write(summaryLevel, summary);
    if (write) Write(level, text);
}

void TransportLog::FlushTallies() {
    std::vector<std::pair<LogLevel, std::string>> due;
    {
        std::lock_guard lock(g_limitMutex);
        const double now = Now();
        for (auto& [event, t] : g_tallies)
            if (now - t.windowStart >= kSummarySeconds)
                if (auto text = DueSummary(event, t, now); !text.empty()) due.emplace_back(t.level, std::move(text));
    }
    // Written once the lock is released, so a slow logger does not block other threads that are
    // counting events.
    for (auto& [level, text] : due) Write(level, text);
}

void TransportLog::WriteLimited(std::string_view key, LogLevel level, std::string_view text) {
    int held = 0;
    {
        std::lock_guard lock(g_limitMutex);
        auto it = g_limited.find(key);
        if (it == g_limited.end()) it = g_limited.emplace(std::string(key), LimitedKey{}).first;
        auto& k = it->second;
        const double now = Now();
        if (now - k.windowStart >= 1) {
            k.windowStart = now;
            k.written = 0;
        }
        if (k.written >= kLimitedLinesPerSecond) {
            ++k.held;
            return;
        }
        ++k.written;
        // Takes the count and zeroes it, so each held line is reported once. With eight calls in
        // one second, five are written and three held; the next line to pass ends in "(3 similar
        // lines held back)".
        held = std::exchange(k.held, 0);
    }
    if (held == 0) Write(level, text);
    else Write(level, std::string(text) + Format(" ({0} similar lines held back)", held));
}

}  // namespace brisko
