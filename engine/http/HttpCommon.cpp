/*
 * Vets a request's text, sets a transfer's limits and ends transfers for both HTTP back ends.
 * CheckHeaders and CheckUrlText return an empty string on a pass or an error text, so a caller can
 * run them in turn and stop at the first failure. NewTransfer fixes the deadline that
 * CheckDeadlines later compares with the world's unscaled clock. Timeouts and aborts both go
 * through Finish, which drops the client's reference, so code after it must not touch the transfer
 * unless it holds its own.
 */
#include "engine/http/HttpCommon.h"

#include <cmath>
#include <memory>

#include "engine/http/HttpSystem.h"
#include "engine/http/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace brisko::http_detail {

std::string Shown(std::string_view url) {
    constexpr size_t kShown = 200;  // error texts stay readable for any input
    std::string out(url.substr(0, kShown));
    if (url.size() > kShown) out += "...";
    // The cast keeps bytes from 0x80 up out of the control range where char is signed.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string FormatSeconds(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", seconds);
    return buf;
}

bool IsTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string CheckHeaders(const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        // all_of is true for an empty range, so an empty name needs its own test.
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
            return "Header name \"" + Shown(name) + "\" is not valid";
        // A line break would end the header early and let the rest of the value pass as another
        // header.
        for (char c : value)
            if (c == '\r' || c == '\n' || c == '\0')
                return "Header \"" + name + "\" has a line break or NUL in its value";
    }
    return {};
}

/// Empty when the URL's text may be sent (length, characters, scheme); otherwise why not.
std::string CheckUrlText(const std::string& url) {
    if (url.empty()) return "Empty URL";
    if (url.size() > HttpLimits::kMaxUrlLength)
        return "URL longer than " + std::to_string(HttpLimits::kMaxUrlLength) + " characters";
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return "Malformed URL \"" + Shown(url) + "\": holds a space or control character";
    const auto colon = url.find("://");
    if (colon == std::string::npos)
        return "Malformed URL \"" + Shown(url) + "\": expected http:// or https://";
    const std::string scheme = Lower(std::string_view(url).substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return "Unsupported URL scheme \"" + Shown(scheme) + "\" in \"" + Shown(url) + "\": only http and https";
    return {};
}

}  // namespace brisko::http_detail

namespace brisko {

// Moves the URL and body out of the options; the headers and redirect limit stay there for Send to
// read.
std::shared_ptr<HttpTransfer> http_detail::NewTransfer(HttpRequestOptions& options, double now) {
    auto t = std::make_shared<HttpTransfer>();
    t->method = options.method;
    t->url = std::move(options.url);
    t->requestBody = std::move(options.body);
    // 0 gives 4 MiB, and a request for 300 MiB is cut to 256 MiB.
    t->maxBodyBytes = options.maxBodyBytes > 0 ? std::min(options.maxBodyBytes, HttpLimits::kMaxBodyBytes)
                                               : HttpLimits::kDefaultMaxBodyBytes;
    t->timeout = std::isfinite(options.timeout) && options.timeout > 0 ? options.timeout : HttpLimits::kDefaultTimeout;
    t->deadline = now + t->timeout;
    return t;
}

// What both back ends share: the world's client, deadlines, and how a transfer ends.

HttpSystem& HttpSystem::Of(World& world) {
    if (auto* s = world.GetSystem<HttpSystem>()) return *s;
    return *world.AddSystem(std::make_unique<HttpSystem>(world));
}

void HttpSystem::CheckDeadlines() {
    const double now = _world.time().unscaledTime;
    // Finish erases from _active, which would break a loop over it, so the late transfers are
    // gathered first.
    std::vector<HttpTransfer*> late;
    for (auto& t : _active)
        if (now + 1e-9 >= t->deadline) late.push_back(t.get());
    for (auto* t : late) Finish(*t, HttpResult::Timeout, "Timed out after " + http_detail::FormatSeconds(t->timeout) + " s");
}

void HttpSystem::Finish(HttpTransfer& t, HttpResult result, std::string error) {
    Release(t);
    t.response.result = result;
    t.response.error = std::move(error);
    t.done = true;
    // Last: the client's reference may be the one keeping the transfer alive.
    std::erase_if(_active, [&t](const std::shared_ptr<HttpTransfer>& p) { return p.get() == &t; });
}

void HttpSystem::Cancel(HttpTransfer& t) { Finish(t, HttpResult::Aborted, "Request aborted"); }

}  // namespace brisko
