// HTTP calls for game code, on the current world's HTTP client.
//
//   Routine Fetch() {
//       auto response = co_await Http::Get(_url, 5.0);
//       if (!response.Succeeded()) Log::Warning("Fetch failed: {0}", response.error);
//   }
//
// Only http and https URLs are sent; anything else fails at once as InvalidRequest.
#pragma once

#include <string>

#include "engine/http/HttpRequest.h"
#include "engine/http/HttpSystem.h"

namespace brisko {

class Http {
public:
    static HttpRequest Get(const std::string& url, double timeout = HttpLimits::kDefaultTimeout);
    static HttpRequest Post(const std::string& url, std::string body, HttpHeaders headers = {},
                            double timeout = HttpLimits::kDefaultTimeout);
    static HttpRequest Put(const std::string& url, std::string body, HttpHeaders headers = {},
                           double timeout = HttpLimits::kDefaultTimeout);
    static HttpRequest Delete(const std::string& url, HttpHeaders headers = {},
                              double timeout = HttpLimits::kDefaultTimeout);
    /// Any method with every option.
    static HttpRequest Send(HttpRequestOptions options);
};

}  // namespace brisko
