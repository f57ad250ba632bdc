// A game program running beside the test: started with its own data folder, signalled,
// polled with deadlines, and always ended (killed at the latest when the test ends).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "RunBrisko.h"

namespace brisko::e2e {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, std::filesystem::path dataDir)
        : _dataDir(std::move(dataDir)), _log(_dataDir / "run.log") {
        std::filesystem::create_directories(_dataDir);
        _pid = ::fork();
        if (_pid == 0) {
            ::setenv("BRISKO_DATA_DIR", _dataDir.c_str(), 1);
            FILE* out = std::fopen(_log.c_str(), "w");
            if (out) {
                ::dup2(::fileno(out), 1);
                ::dup2(::fileno(out), 2);
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~ChildProcess() {
        if (Running()) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running() {
        if (_exitCode) return false;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        return true;
    }
    void Signal(int sig) {
        if (Running()) ::kill(_pid, sig);
    }
    /// Ends the program now (SIGKILL) and reaps it.
    void Kill() {
        if (Running()) {
            ::kill(_pid, SIGKILL);
            int status = 0;
            ::waitpid(_pid, &status, 0);
            _exitCode = -1;
        }
    }
    pid_t pid() const { return _pid; }
    /// Resident memory in KiB (0 when gone).
    long RssKiB() const {
        std::ifstream in("/proc/" + std::to_string(_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }
    /// The exit code once the program ended within limit (-1 when killed by a signal);
    /// nothing when it still runs.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        PollUntil([&] { return !Running(); }, limit);
        return _exitCode;
    }
    std::string Log() const { return ReadText(_log); }
    const std::filesystem::path& dataDir() const { return _dataDir; }

    /// Polls done every few milliseconds until it holds or the deadline passes.
    static bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling another process
        }
        return done();
    }

private:
    std::filesystem::path _dataDir, _log;
    pid_t _pid = -1;
    std::optional<int> _exitCode;
};

/// A port nobody listens on now (the kernel's pick for a socket bound to port 0).
inline uint16_t FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

/// Polls until something accepts TCP connections on the loopback port, or the deadline.
inline bool WaitForListener(uint16_t port, std::chrono::seconds limit, const std::function<bool()>& stillUp) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!stillUp()) return false;
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// Established TCP connections whose local end is this loopback port (/proc/net/tcp).
inline int ConnectionsOnPort(uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // header
    int n = 0;
    char local[64];
    while (std::getline(in, line)) {
        unsigned slot = 0, state = 0;
        char remote[64];
        if (std::sscanf(line.c_str(), " %u: %63s %63s %x", &slot, local, remote, &state) != 4) continue;
        const char* colon = std::strchr(local, ':');
        if (colon && std::strtoul(colon + 1, nullptr, 16) == port && state == 1) ++n;
    }
    return n;
}

/// The port a server started with --port 0 on 127.0.0.1 names in its log line "listening
/// on 127.0.0.1:PORT" (followed by suffix), or empty if that line did not come in time.
inline std::string ListeningPort(ChildProcess& server, const std::string& suffix = "",
                                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const std::regex line("listening on 127\\.0\\.0\\.1:(\\d+)" + suffix);
    std::string port;
    ChildProcess::PollUntil([&] {
        std::smatch m;
        const std::string log = server.Log();
        if (!std::regex_search(log, m, line)) return false;
        port = m[1];
        return true;
    }, limit);
    return port;
}

/// The state file of a running program, written on request (SIGUSR1); empty if none came
/// within three seconds.
inline std::optional<nlohmann::json> StateNow(ChildProcess& p, const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    p.Signal(SIGUSR1);
    std::optional<nlohmann::json> state;
    ChildProcess::PollUntil([&] {
        if (!std::filesystem::exists(file)) return false;
        nlohmann::json j = nlohmann::json::parse(ReadText(file), nullptr, false);
        if (j.is_discarded()) return false;
        state = j;
        return true;
    }, std::chrono::milliseconds(3000));
    return state;
}

}  // namespace brisko::e2e
