// The opening request of a connection, read as the server's WebSocket accept reads it:
// an HTTP/1.1 request whose head must ask for the upgrade.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "FuzzSupport.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    http::request_parser<http::empty_body> parser;
    parser.header_limit(8 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    size_t used = 0;
    while (used < size && !ec && !parser.is_done()) {
        const size_t n = parser.put(boost::asio::buffer(data + used, size - used), ec);
        if (n == 0) break;
        used += n;
    }
    if (!ec && parser.is_header_done()) {
        auto& req = parser.get();
        (void)boost::beast::websocket::is_upgrade(req);
        (void)req[http::field::sec_websocket_key];
    }
    return 0;
}
