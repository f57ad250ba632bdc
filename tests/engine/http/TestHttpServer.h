// A small HTTP server for the HTTP client's tests: loopback, an ephemeral port, its own
// thread (the client under test stays on the test's thread). Routes answer with a fixed
// status and body after an optional delay; a delay ends early when the server stops, so a
// test never waits on it.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisko::test {

struct TestReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    int delayMs = 0;
    bool chunked = false;  // no Content-Length: the size is only known as the body arrives
    std::vector<std::pair<std::string, std::string>> headers;
};

inline TestReply Reply(int status, std::string body, std::string contentType = "text/plain", int delayMs = 0) {
    TestReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    r.delayMs = delayMs;
    return r;
}

inline TestReply Redirect(std::string location) {
    TestReply r = Reply(302, "");
    r.headers = {{"Location", std::move(location)}};
    return r;
}

struct TestRecord {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
};

class TestHttpServer {
public:
    TestHttpServer() {
        _server.set_keep_alive_timeout(1);
        _server.set_tcp_nodelay(true);  // answers in one go, not held back by Nagle
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        _server.Get(".*", handler);
        _server.Post(".*", handler);
        _server.Put(".*", handler);
        _server.Delete(".*", handler);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // Bounded: stop() only works once the accept loop runs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!_server.is_running() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }

    ~TestHttpServer() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool ok() const { return _port > 0 && _server.is_running(); }
    int port() const { return _port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    void Route(const std::string& path, TestReply reply) {
        std::lock_guard lock(_mutex);
        _routes[path] = std::move(reply);
    }

    std::vector<TestRecord> Requests() const {
        std::lock_guard lock(_mutex);
        return _records;
    }
    int PeakConcurrent() const {
        std::lock_guard lock(_mutex);
        return _peak;
    }
    /// Requests whose handler has not returned yet.
    int Busy() const {
        std::lock_guard lock(_mutex);
        return _busy;
    }

    /// A loopback port nothing listens on (bound for a moment, then closed).
    static int RefusedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        int port = -1;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        if (fd >= 0) ::close(fd);
        return port;
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        TestReply reply;
        bool found = false;
        {
            std::unique_lock lock(_mutex);
            _records.push_back({req.method, req.path, req.body, req.headers});
            _peak = std::max(_peak, ++_busy);
            if (auto it = _routes.find(req.path); it != _routes.end()) {
                reply = it->second;
                found = true;
            }
            if (found && reply.delayMs > 0)
                _wake.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return _stopping; });
            --_busy;
        }
        if (!found) {
            res.status = 404;
            res.set_content("no such route", "text/plain");
            return;
        }
        res.status = reply.status;
        for (auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.chunked) {
            auto body = std::make_shared<std::string>(reply.body);
            res.set_chunked_content_provider(reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
                constexpr size_t kPiece = 256;
                if (offset < body->size()) sink.write(body->data() + offset, std::min(kPiece, body->size() - offset));
                if (offset + kPiece >= body->size()) sink.done();
                return true;
            });
        } else {
            res.set_content(reply.body, reply.contentType);
        }
    }

    httplib::Server _server;
    std::thread _thread;
    int _port = -1;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::map<std::string, TestReply> _routes;
    std::vector<TestRecord> _records;
    int _busy = 0;
    int _peak = 0;
};

}  // namespace brisko::test
