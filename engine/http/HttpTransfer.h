// Inside the HTTP client: the state one request handle and the client share.
#pragma once

#ifndef __EMSCRIPTEN__
#include <curl/curl.h>
#endif

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/http/HttpRequest.h"

namespace brisko {

class HttpSystem;

struct HttpTransfer {
    HttpSystem* system = nullptr;  // null once the transfer left the client
#ifdef __EMSCRIPTEN__
    uint32_t fetchId = 0;                 // the browser's fetch, 0 once it left the client
    std::vector<std::string> headerText;  // name, value, ... as the fetch reads them
#else
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
#endif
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
#ifndef __EMSCRIPTEN__
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
#endif
    HttpResponse response;
};

}  // namespace brisko
