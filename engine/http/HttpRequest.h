// One HTTP exchange as seen by game code: a handle a routine can co_await.
//
//   HttpRequest request = Http::Get(url, 5.0);
//   co_await request;
//   if (request.Succeeded()) Parse(request.body());
//
// The handle owns the transfer: destroying it (a routine stopped with its component, a
// component field going away) drops a transfer still in flight, unless it was detached.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Routine.h"

namespace brisko {

enum class HttpMethod { Get, Post, Put, Delete };

enum class HttpResult {
    InProgress,
    Success,          // a 2xx answer
    ProtocolError,    // an answer with another status, too many redirects, a bad redirect
    ConnectionError,  // no answer: refused, unreachable, name not found, broken transfer
    Timeout,          // no complete answer within the request's time
    BodyTooLarge,     // the answer's body is over the request's limit
    InvalidRequest,   // refused before sending: bad URL or scheme, bad header
    Aborted,          // dropped by the caller or by the client shutting down
};

const char* ToString(HttpResult result);
const char* ToString(HttpMethod method);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpLimits {
    static constexpr double kDefaultTimeout = 30.0;  // seconds
    static constexpr size_t kDefaultMaxBodyBytes = 4u << 20;
    static constexpr size_t kMaxBodyBytes = 256u << 20;  // the most any request may ask for
    static constexpr int kDefaultMaxRedirects = 5;
    static constexpr int kMaxRedirects = 20;
    static constexpr size_t kMaxUrlLength = 8192;
};

struct HttpRequestOptions {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::string body;
    HttpHeaders headers;
    /// Seconds of the world's unscaled clock for the whole exchange; zero, negative or not
    /// finite means the default. There is never an unbounded request.
    double timeout = HttpLimits::kDefaultTimeout;
    /// A longer answer body fails as BodyTooLarge; 0 means the default; capped at kMaxBodyBytes.
    size_t maxBodyBytes = HttpLimits::kDefaultMaxBodyBytes;
    /// Redirects followed; 0 returns a 3xx answer as it is (a protocol error).
    int maxRedirects = HttpLimits::kDefaultMaxRedirects;
};

struct HttpResponse {
    HttpResult result = HttpResult::InProgress;
    long status = 0;      // last HTTP status received, 0 when none
    std::string error;    // empty on success
    std::string body;     // also kept for error statuses (a service's error document)
    HttpHeaders headers;  // of the last answer, in order received
    std::string url;      // where the last answer came from, after redirects

    bool Succeeded() const { return result == HttpResult::Success; }
    /// The last header of that name (case-insensitive), or empty.
    std::string_view Header(std::string_view name) const;
};

struct HttpTransfer;

class [[nodiscard]] HttpRequest {
public:
    HttpRequest() = default;
    HttpRequest(HttpRequest&& other) noexcept = default;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;
    /// Drops the transfer when it is still in flight.
    ~HttpRequest();

    /// False for a default-constructed handle (which reads as a finished invalid request).
    bool valid() const { return static_cast<bool>(_transfer); }
    bool isDone() const;
    bool Succeeded() const { return response().Succeeded(); }
    HttpResult result() const { return response().result; }
    long status() const { return response().status; }
    const std::string& error() const { return response().error; }
    const std::string& body() const { return response().body; }
    const HttpResponse& response() const;

    /// Stops a transfer in flight; the request ends as Aborted. No effect once done.
    void Abort();
    /// Lets the transfer run to its end with nobody watching (a delete sent as its owner
    /// goes away, a heartbeat); it keeps its time and body limits. Leaves the handle empty.
    void Detach() { _transfer.reset(); }

    // co_await inside a Routine: resumes in the frame's routine pass after it ends.
    bool await_ready() const { return isDone(); }
    void await_suspend(Routine::Handle h);
    HttpResponse await_resume() const { return response(); }

private:
    friend class HttpSystem;
    explicit HttpRequest(std::shared_ptr<HttpTransfer> transfer) : _transfer(std::move(transfer)) {}
    void Release();

    std::shared_ptr<HttpTransfer> _transfer;
};

}  // namespace brisko
