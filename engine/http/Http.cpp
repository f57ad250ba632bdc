/*
 * Gives HTTP requests a short static form: each verb packs its arguments into one options object,
 * and Send passes it to the HttpSystem of the current world.
 */
#include "engine/http/Http.h"

#include "engine/core/World.h"

namespace brisko {

namespace {

// Body and headers are taken by value and moved on, so a caller passing temporaries pays for no
// copy.
HttpRequest SendWith(HttpMethod method, const std::string& url, std::string body, HttpHeaders headers,
                     double timeout) {
    HttpRequestOptions options;
    options.method = method;
    options.url = url;
    options.body = std::move(body);
    options.headers = std::move(headers);
    options.timeout = timeout;
    return Http::Send(std::move(options));
}

}  // namespace

HttpRequest Http::Get(const std::string& url, double timeout) {
    return SendWith(HttpMethod::Get, url, {}, {}, timeout);
}

HttpRequest Http::Post(const std::string& url, std::string body, HttpHeaders headers, double timeout) {
    return SendWith(HttpMethod::Post, url, std::move(body), std::move(headers), timeout);
}

HttpRequest Http::Put(const std::string& url, std::string body, HttpHeaders headers, double timeout) {
    return SendWith(HttpMethod::Put, url, std::move(body), std::move(headers), timeout);
}

HttpRequest Http::Delete(const std::string& url, HttpHeaders headers, double timeout) {
    return SendWith(HttpMethod::Delete, url, {}, std::move(headers), timeout);
}

// Needs a current world: without one, Require() aborts the process instead of returning a failed
// request.
HttpRequest Http::Send(HttpRequestOptions options) {
    return HttpSystem::Of(World::Require()).Send(std::move(options));
}

}  // namespace brisko
