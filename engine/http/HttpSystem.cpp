/*
 * Runs HTTP transfers on libcurl without blocking the frame, unless an I/O wait is set. Send
 * checks the request, sets up an easy handle and adds it to the multi handle; the network passes
 * then call Drive, during which curl feeds OnBody and OnHeader. CollectDone turns each finished
 * transfer into an HttpResult and ends it through Finish. Curl holds raw pointers into the
 * HttpTransfer, so the transfer must stay alive until Release has freed its easy handle; the
 * reference in _active sees to that.
 */
#include "engine/http/HttpSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "engine/http/HttpCommon.h"
#include "engine/http/HttpTransfer.h"

namespace brisko {

namespace {

using namespace http_detail;

// Runs once per process however many clients are made, and must come before other curl use.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// Empty when the URL may be sent; otherwise why not.
std::string CheckUrl(const std::string& url) {
    // The text check goes first, so curl's parser only sees http and https URLs of bounded length.
    if (std::string problem = CheckUrlText(url); !problem.empty()) return problem;
    CURLU* parsed = curl_url();
    std::string problem;
    if (!parsed) return "Out of memory";
    if (CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
        problem = "Malformed URL \"" + Shown(url) + "\": " + curl_url_strerror(rc);
    } else {
        char* host = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host)
            problem = "Malformed URL \"" + Shown(url) + "\": no host";
        curl_free(host);
    }
    curl_url_cleanup(parsed);
    return problem;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    // A body of exactly maxBodyBytes is accepted. With a limit of 10 and 8 bytes held, a chunk of
    // 3 makes 11 and is refused whole.
    if (t.response.body.size() + n > t.maxBodyBytes) {
        // Curl will report only a write error, so this flag tells CollectDone the real cause.
        t.bodyTooLarge = true;
        return 0;  // anything but n ends the transfer with a write error
    }
    t.response.body.append(data, n);
    return n;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    const std::string_view line = Trim(std::string_view(data, n));
    if (line.starts_with("HTTP/")) {
        // A new answer (after a redirect or an interim 1xx): its headers replace the last.
        t.response.headers.clear();
        t.reason.clear();
        // In "HTTP/1.1 404 Not Found" the spaces at 8 and 12 bracket the code, and the reason is
        // "Not Found". A line like "HTTP/2 404" has no second space and leaves the reason empty.
        const auto code = line.find(' ');
        if (code != std::string_view::npos) {
            const auto reason = line.find(' ', code + 1);
            if (reason != std::string_view::npos) t.reason = std::string(Trim(line.substr(reason + 1)));
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        t.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
    }
    return n;
}

}  // namespace

HttpSystem::HttpSystem(World& world) : _world(world) {
    GlobalInit();
    _multi = curl_multi_init();
}

HttpSystem::~HttpSystem() {
    // Request handles may outlive the client, so each transfer is marked done and loses its system
    // pointer. The easy handles must leave the multi handle before it is cleaned up.
    auto active = std::move(_active);
    for (auto& t : active) {
        Release(*t);
        t->response.result = HttpResult::Aborted;
        t->response.error = "HTTP client shut down";
        t->done = true;
    }
    if (_multi) curl_multi_cleanup(static_cast<CURLM*>(_multi));
}

void HttpSystem::SetIoWait(double seconds) {
    // Rounds to whole milliseconds and caps at one second: 0.25 gives 250, 5 gives 1000, and
    // negative or non-finite values give 0.
    _ioWaitMs = std::isfinite(seconds) && seconds > 0 ? static_cast<int>(std::min(seconds, 1.0) * 1000.0 + 0.5) : 0;
}

HttpRequest HttpSystem::Send(HttpRequestOptions options) {
    auto t = NewTransfer(options, _world.time().unscaledTime);
    t->response.url = t->url;

    std::string problem = CheckUrl(t->url);
    if (problem.empty()) problem = CheckHeaders(options.headers);
    if (problem.empty() && !_multi) problem = "HTTP client could not start";
    // The easy handle is made last, so a request that fails a check has nothing to release.
    if (problem.empty() && !(t->easy = curl_easy_init())) problem = "Out of memory";
    if (!problem.empty()) {
        t->response.result = HttpResult::InvalidRequest;
        t->response.error = std::move(problem);
        t->done = true;
        return HttpRequest(std::move(t));
    }

    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    // Lets CollectDone get from a finished easy handle back to its transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    t->maxRedirects = std::clamp(options.maxRedirects, 0, HttpLimits::kMaxRedirects);
    // At 0, following is turned off rather than limited to none, so a 3xx arrives as an answer
    // instead of a "too many redirects" error.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t->maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(t->maxRedirects));
    // The declared length is checked before any body arrives; the write callback counts the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer.data());
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Brisko");

    switch (t->method) {
        case HttpMethod::Get: break;
        case HttpMethod::Post:
        case HttpMethod::Put:
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            if (t->method == HttpMethod::Put) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
            // Curl does not copy this buffer, so requestBody must stay unchanged until the
            // transfer ends. The explicit size lets the body hold NUL bytes.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
            break;
        case HttpMethod::Delete:
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
            // Setting POSTFIELDS makes curl send a body, so a DELETE without one leaves it unset.
            if (!t->requestBody.empty()) {
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
            }
            break;
    }

    // No "Expect: 100-continue" round trip before a body.
    t->headerList = curl_slist_append(t->headerList, "Expect:");
    for (const auto& [name, value] : options.headers) {
        // Curl reads "Name:" with nothing after it as an order to drop that header; "Name;" is its
        // form for sending one with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headerList = curl_slist_append(t->headerList, line.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

    if (curl_multi_add_handle(static_cast<CURLM*>(_multi), e) != CURLM_OK) {
        // The system pointer is still null here, so Release frees the handle without removing it
        // from the multi handle.
        Release(*t);
        t->response.result = HttpResult::InvalidRequest;
        t->response.error = "HTTP client refused the transfer";
        t->done = true;
        return HttpRequest(std::move(t));
    }
    t->system = this;
    _active.push_back(t);
    _fresh = true;
    return HttpRequest(std::move(t));
}

void HttpSystem::NetworkReceive(World&) {
    if (_active.empty()) return;
    Drive();
    // The first drive may have ended everything, so the wait is only for transfers still open. The
    // second drive handles whatever woke the poll.
    if (!_active.empty() && _ioWaitMs > 0) {
        curl_multi_poll(static_cast<CURLM*>(_multi), nullptr, 0, _ioWaitMs, nullptr);
        Drive();
    }
    // Checked after driving, so an answer already collected in this pass wins over a deadline
    // reached in the same frame.
    CheckDeadlines();
}

void HttpSystem::NetworkSend(World&) {
    // Gets transfers started during this frame onto the wire without waiting a frame.
    if (_fresh && !_active.empty()) Drive();
}

void HttpSystem::Drive() {
    _fresh = false;
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(_multi), &running);
    CollectDone();
}

void HttpSystem::CollectDone() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(_multi), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpTransfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (!t) continue;
        // Read before Finish, since removing the easy handle invalidates msg.
        const CURLcode code = msg->data.result;

        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = status;
        if (char* where = nullptr; curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &where) == CURLE_OK && where)
            t->response.url = where;

        HttpResult result;
        std::string error;
        // Tested before the general error branch, which would report the write error from OnBody
        // as a ConnectionError.
        if (t->bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result = HttpResult::BodyTooLarge;
            error = "Response body larger than " + std::to_string(t->maxBodyBytes) + " bytes";
            t->response.body.clear();  // never hand on a cut document
        } else if (code != CURLE_OK) {
            result = code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL
                         ? HttpResult::ProtocolError
                         : HttpResult::ConnectionError;
            // Curl may leave the buffer empty, in which case its generic text for the code is
            // used.
            error = t->errorBuffer[0] ? std::string(t->errorBuffer.data()) : curl_easy_strerror(code);
            if (code == CURLE_TOO_MANY_REDIRECTS) error = "Too many redirects (limit " + std::to_string(t->maxRedirects) + ")";
            if (code == CURLE_UNSUPPORTED_PROTOCOL) error = "Redirected to a URL that is not http or https: " + error;
        } else if (status >= 200 && status < 300) {
            result = HttpResult::Success;
        } else {
            result = HttpResult::ProtocolError;
            error = "HTTP " + std::to_string(status) + (t->reason.empty() ? "" : " " + t->reason);
        }
        Finish(*t, result, std::move(error));
    }
}

// Can be called again without effect, because each pointer is cleared once freed. A set system
// pointer means the easy handle is in the multi handle and must be removed before cleanup.
void HttpSystem::Release(HttpTransfer& t) {
    if (t.easy) {
        if (t.system) curl_multi_remove_handle(static_cast<CURLM*>(_multi), t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }
    if (t.headerList) {
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
    t.system = nullptr;
}

}  // namespace brisko
