// The HTTP client in the browser: each request is one of the browser's fetches. Their
// answers arrive between frames; a finished fetch is handed on in the next receive pass,
// so requests end at the same point of the frame as they do natively.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/http/HttpCommon.h"
#include "engine/http/HttpSystem.h"
#include "engine/http/HttpTransfer.h"

namespace brisko {

namespace {

using namespace http_detail;

/// Empty when the URL may be sent; otherwise why not.
std::string CheckUrl(const std::string& url) {
    if (std::string problem = CheckUrlText(url); !problem.empty()) return problem;
    const auto begin = url.find("://") + 3;
    const auto end = url.find_first_of("/?#", begin);
    std::string_view authority = std::string_view(url).substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':') return "Malformed URL \"" + Shown(url) + "\": no host";
    return {};
}

/// A fetch's answer, waiting for the next receive pass.
struct Arrived {
    long status = 0;
    std::string statusText;
    std::string body;
    HttpHeaders headers;
    std::string url;
    bool failed = false;  // no answer at all
};

/// Fetches in flight by id. A transfer that went away leaves its entry null: its fetch
/// runs to its end (closing a fetch in flight is not safe in this browser runtime) and
/// is closed when it ends.
struct FetchTable {
    uint32_t next = 1;
    std::unordered_map<uint32_t, HttpTransfer*> live;
    std::unordered_map<uint32_t, Arrived> arrived;
};
FetchTable& Fetches() {
    static FetchTable table;
    return table;
}

HttpHeaders ReadHeaders(emscripten_fetch_t* fetch) {
    HttpHeaders out;
    const size_t n = emscripten_fetch_get_response_headers_length(fetch);
    if (n == 0) return out;
    std::string text(n, '\0');
    emscripten_fetch_get_response_headers(fetch, text.data(), n);
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string_view line(text.data() + at, eol - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.remove_suffix(1);
        if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            out.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        at = eol + 1;
    }
    return out;
}

void OnFetchEnd(emscripten_fetch_t* fetch, bool failed) {
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fetch->userData));
    auto& table = Fetches();
    auto it = table.live.find(id);
    if (it != table.live.end() && it->second) {
        Arrived a;
        a.status = fetch->status;
        a.statusText = fetch->statusText;
        a.failed = failed && fetch->status == 0;
        a.headers = ReadHeaders(fetch);
        a.url = fetch->url ? fetch->url : "";
        if (fetch->data && fetch->numBytes > 0) a.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
        table.arrived[id] = std::move(a);
    } else if (it != table.live.end()) {
        table.live.erase(it);
    }
    emscripten_fetch_close(fetch);
}

void OnFetchSuccess(emscripten_fetch_t* fetch) { OnFetchEnd(fetch, false); }
void OnFetchError(emscripten_fetch_t* fetch) { OnFetchEnd(fetch, true); }

}  // namespace

HttpSystem::HttpSystem(World& world) : _world(world) {}

HttpSystem::~HttpSystem() {
    auto active = std::move(_active);
    for (auto& t : active) {
        Release(*t);
        t->response.result = HttpResult::Aborted;
        t->response.error = "HTTP client shut down";
        t->done = true;
    }
}

void HttpSystem::SetIoWait(double) {}  // the browser's event loop does the waiting

HttpRequest HttpSystem::Send(HttpRequestOptions options) {
    auto t = NewTransfer(options, _world.time().unscaledTime);
    t->maxRedirects = std::clamp(options.maxRedirects, 0, HttpLimits::kMaxRedirects);
    t->response.url = t->url;

    std::string problem = CheckUrl(t->url);
    if (problem.empty()) problem = CheckHeaders(options.headers);
    if (!problem.empty()) {
        t->response.result = HttpResult::InvalidRequest;
        t->response.error = std::move(problem);
        t->done = true;
        return HttpRequest(std::move(t));
    }

    for (const auto& [name, value] : options.headers) {
        t->headerText.push_back(name);
        t->headerText.push_back(value);
    }
    std::vector<const char*> headers;
    for (const auto& h : t->headerText) headers.push_back(h.c_str());
    headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, ToString(t->method), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // The browser ends the fetch itself a little after our own deadline, so a fetch left
    // behind by a dropped request never runs for ever.
    attr.timeoutMSecs = static_cast<uint32_t>(std::min(t->timeout + 1.0, 3600.0) * 1000.0);
    attr.requestHeaders = headers.size() > 1 ? headers.data() : nullptr;
    if (!t->requestBody.empty()) {
        attr.requestData = t->requestBody.data();
        attr.requestDataSize = t->requestBody.size();
    }
    attr.onsuccess = OnFetchSuccess;
    attr.onerror = OnFetchError;
    auto& table = Fetches();
    const uint32_t id = table.next++;
    attr.userData = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    table.live[id] = t.get();
    t->fetchId = id;
    t->system = this;
    _active.push_back(t);
    if (!emscripten_fetch(&attr, t->url.c_str())) {
        Finish(*t, HttpResult::InvalidRequest, "The browser refused the request");
        return HttpRequest(std::move(t));
    }
    return HttpRequest(std::move(t));
}

void HttpSystem::NetworkReceive(World&) {
    if (_active.empty()) return;
    CollectDone();
    CheckDeadlines();
}

void HttpSystem::NetworkSend(World&) {}

void HttpSystem::Drive() { CollectDone(); }

void HttpSystem::CollectDone() {
    auto& table = Fetches();
    std::vector<HttpTransfer*> done;
    for (auto& t : _active)
        if (t->fetchId && table.arrived.count(t->fetchId)) done.push_back(t.get());
    for (HttpTransfer* t : done) {
        auto node = table.arrived.extract(t->fetchId);
        table.live.erase(t->fetchId);
        t->fetchId = 0;
        Arrived& a = node.mapped();
        t->response.status = a.status;
        t->response.headers = std::move(a.headers);
        if (!a.url.empty()) t->response.url = a.url;
        HttpResult result;
        std::string error;
        if (a.failed) {
            result = HttpResult::ConnectionError;
            error = "No answer from " + Shown(t->url);
        } else if (a.body.size() > t->maxBodyBytes) {
            result = HttpResult::BodyTooLarge;
            error = "Response body larger than " + std::to_string(t->maxBodyBytes) + " bytes";
        } else if (a.status >= 200 && a.status < 300) {
            result = HttpResult::Success;
            t->response.body = std::move(a.body);
        } else {
            result = HttpResult::ProtocolError;
            error = "HTTP " + std::to_string(a.status) + (a.statusText.empty() ? "" : " " + a.statusText);
            t->response.body = std::move(a.body);
        }
        Finish(*t, result, std::move(error));
    }
}

void HttpSystem::Release(HttpTransfer& t) {
    if (t.fetchId) {
        // Still in flight: the fetch ends by itself and is closed then.
        auto& table = Fetches();
        if (table.arrived.erase(t.fetchId)) table.live.erase(t.fetchId);
        else table.live[t.fetchId] = nullptr;
        t.fetchId = 0;
    }
    t.system = nullptr;
}

}  // namespace brisko
