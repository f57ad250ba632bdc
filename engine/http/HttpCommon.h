// Inside the HTTP client: the checks both HTTP back ends make before sending, and the
// texts of their errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/http/HttpRequest.h"

namespace brisko {
struct HttpTransfer;
}

namespace brisko::http_detail {

/// The URL cut to a readable length with control characters shown as '?'.
std::string Shown(std::string_view url);
std::string Lower(std::string_view s);
std::string FormatSeconds(double seconds);
bool IsTokenChar(char c);
/// Empty when every header name is a token and no value holds a line break or NUL.
std::string CheckHeaders(const HttpHeaders& headers);
/// Empty when the URL's text may be sent (length, characters, scheme); otherwise why not.
std::string CheckUrlText(const std::string& url);
/// A transfer from the request's options, with its limits bounded and its deadline set.
std::shared_ptr<HttpTransfer> NewTransfer(HttpRequestOptions& options, double now);

}  // namespace brisko::http_detail
