// A real brisko-lobby on loopback for tests: a free port, its own data folder, and a small
// JSON client for its API.
#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace brisko::test {

struct LobbyAnswer {
    int status = 0;  // 0: no answer at all
    nlohmann::json body;
    std::string text;
};

class LobbyProcess {
public:
    /// Starts the service; `extra` are further flags (the test clock is always on).
    LobbyProcess(const std::filesystem::path& dataDir, std::vector<std::string> extra = {}, std::string program = BRISKO_LOBBY_PROGRAM)
        : _dataDir(dataDir) {
        // Port 0 asks for any free port; the number actually taken is read back from the output
        // below.
        std::vector<std::string> args{"--port", "0", "--data", dataDir.string(), "--test-clock"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::filesystem::create_directories(dataDir);
        // Counts starts across all instances, so a restart on the same data folder gets a fresh
        // log: folder "a" gives a-lobby1.log, then a-lobby2.log, both beside the folder.
        static int runs = 0;
        _process = std::make_unique<ChildProcess>(program, args, dataDir.parent_path() / (dataDir.filename().string() + "-lobby" + std::to_string(++runs) + ".log"));
        // Waits up to ten seconds, less if the program exits early; on failure port stays 0 and
        // ok() is false.
        if (_process->WaitForOutput("listening on http://")) {
            std::smatch m;
            std::string out = _process->Output();
            if (std::regex_search(out, m, std::regex(R"(listening on http://[^:]+:(\d+))"))) port = std::stoi(m[1]);
        }
    }

    bool ok() const { return port > 0; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    ChildProcess& process() { return *_process; }

    /// Calls a lobby by its port alone, so a thread can go on calling while the process is
    /// killed and restarted.
    struct Caller {
        int port = 0;
        explicit Caller(int p) : port(p) {}
        LobbyAnswer Call(const std::string& method, const std::string& path, const std::string& body = "",
                         const std::string& token = "") const;
    };

    LobbyAnswer Call(const std::string& method, const std::string& path, const std::string& body = "",
                     const std::string& token = "") const {
        return Caller(port).Call(method, path, body, token);
    }

    /// Signs in; returns {playerId, token} or empty strings.
    std::pair<std::string, std::string> SignIn() const {
        auto a = Call("POST", "/auth/anonymous", "");
        // value() throws on anything but an object, hence the is_object check; a missing key gives
        // an empty string.
        if (a.status != 200 || !a.body.is_object()) return {};
        return {a.body.value("playerId", ""), a.body.value("token", "")};
    }
    nlohmann::json Servers() const {
        auto a = Call("GET", "/servers");
        return a.status == 200 ? a.body : nlohmann::json();
    }
    // Relies on the --test-clock flag that the constructor passes; 5 seconds is sent as
    // {"advance":5.0}.
    bool AdvanceClock(double seconds) const {
        return Call("POST", "/test/clock", nlohmann::json{{"advance", seconds}}.dump()).status == 200;
    }

    int port = 0;

private:
    std::filesystem::path _dataDir;
    // Destroying this kills the service if it is still running.
    std::unique_ptr<ChildProcess> _process;
};

inline LobbyAnswer LobbyProcess::Caller::Call(const std::string& method, const std::string& path, const std::string& body,
                                             const std::string& token) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result r(nullptr, httplib::Error::Unknown);
    if (method == "GET") r = client.Get(path.c_str(), headers);
    else if (method == "POST") r = client.Post(path.c_str(), headers, body, "application/json");
    else if (method == "PUT") r = client.Put(path.c_str(), headers, body, "application/json");
    else if (method == "DELETE") r = client.Delete(path.c_str(), headers);
    LobbyAnswer a;
    if (!r) return a;
    a.status = r->status;
    a.text = r->body;
    a.body = nlohmann::json::parse(r->body, nullptr, false);
    return a;
}

/// A listening TCP socket on loopback standing in for a game port; or, unlistened, a port
/// that refuses connections.
class PortHolder {
public:
    explicit PortHolder(bool listening) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        if (listening) Listen();
    }
    ~PortHolder() { ::close(_fd); }
    void Listen() { ::listen(_fd, 64); }
    int fd() const { return _fd; }
    uint16_t port = 0;

private:
    int _fd = -1;
};

}  // namespace brisko::test
