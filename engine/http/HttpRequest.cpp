/*
 * Gives game code its view of a transfer shared with the HTTP client. Queries read that shared
 * state, and an empty handle reads as a finished invalid request. Cancelling goes through the
 * client the transfer still points to, and is skipped once the transfer is done. Awaiting waits on
 * the same done flag, so no curl call is made here.
 */
#include "engine/http/HttpRequest.h"

#include <cctype>

#include "engine/http/HttpSystem.h"
#include "engine/http/HttpTransfer.h"

namespace brisko {

const char* ToString(HttpResult result) {
    switch (result) {
        case HttpResult::InProgress: return "InProgress";
        case HttpResult::Success: return "Success";
        case HttpResult::ProtocolError: return "ProtocolError";
        case HttpResult::ConnectionError: return "ConnectionError";
        case HttpResult::Timeout: return "Timeout";
        case HttpResult::BodyTooLarge: return "BodyTooLarge";
        case HttpResult::InvalidRequest: return "InvalidRequest";
        case HttpResult::Aborted: return "Aborted";
    }
    return "?";
}

const char* ToString(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get: return "GET";
        case HttpMethod::Post: return "POST";
        case HttpMethod::Put: return "PUT";
        case HttpMethod::Delete: return "DELETE";
    }
    return "?";
}

std::string_view HttpResponse::Header(std::string_view name) const {
    auto same = [name](const std::string& other) {
        if (other.size() != name.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(other[i])) != std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        return true;
    };
    // Searched from the back, so the later of two equal names is found first. The view points into
    // headers and is valid only while they are unchanged.
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (same(it->first)) return it->second;
    return {};
}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    if (this != &other) {
        // Assigning over a request in flight cancels the old transfer before the new one is taken.
        Release();
        _transfer = std::move(other._transfer);
    }
    return *this;
}

HttpRequest::~HttpRequest() { Release(); }

void HttpRequest::Release() {
    if (_transfer && !_transfer->done && _transfer->system) _transfer->system->Cancel(*_transfer);
    _transfer.reset();
}

bool HttpRequest::isDone() const { return !_transfer || _transfer->done; }

const HttpResponse& HttpRequest::response() const {
    // One static response serves the empty handles, so a reference can be returned there too.
    static const HttpResponse none{HttpResult::InvalidRequest, 0, "No request", {}, {}, {}};
    return _transfer ? _transfer->response : none;
}

void HttpRequest::Abort() {
    if (_transfer && !_transfer->done && _transfer->system) _transfer->system->Cancel(*_transfer);
}

void HttpRequest::await_suspend(Routine::Handle h) {
    // Watched weakly: the routine's frame owns the handle, and a frame torn down with a
    // stopped routine must still drop the transfer.
    std::weak_ptr<HttpTransfer> watched = _transfer;
    SuspendUntil(h, [watched] {
        // An expired transfer counts as finished, which ends the wait.
        auto t = watched.lock();
        return !t || t->done;
    });
}

}  // namespace brisko
