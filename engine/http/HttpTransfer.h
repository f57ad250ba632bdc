// Inside the HTTP client: the state one request handle and the client share.
#pragma once

#include <curl/curl.h>

#include <array>
#include <string>

#include "engine/http/HttpRequest.h"

namespace brisko {

class HttpSystem;

struct HttpTransfer {
    HttpSystem* system = nullptr;  // null once the transfer left the client
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::string requestBody;  // curl reads it in place while the transfer runs
    size_t maxBodyBytes = 0;
    int maxRedirects = 0;
    double timeout = 0;
    double deadline = 0;  // on the world's unscaled clock
    bool done = false;
    bool bodyTooLarge = false;
    std::string reason;  // reason phrase of the last status line
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    HttpResponse response;
};

}  // namespace brisko
