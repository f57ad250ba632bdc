// Programs that run side by side for whole-program network tests: started, polled with a
// deadline, killed when the test ends. Loopback only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brisko::e2e {

/// A child program with its own data folder; its output goes to dataDir/run.log.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& dataDir)
        : _log(dataDir / "run.log") {
        _pid = ::fork();
        if (_pid == 0) {
            ::setenv("BRISKO_DATA_DIR", dataDir.c_str(), 1);
            if (FILE* out = std::fopen(_log.c_str(), "w")) {
                ::dup2(::fileno(out), 1);
                ::dup2(::fileno(out), 2);
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }
    bool Running() {
        Reap(false);
        return _pid > 0 && !_exited;
    }
    /// Waits for the exit until the deadline; the exit code, or -1 (killed, signal, late).
    int Wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a child
        if (Running()) Kill();
        return _code;
    }
    void Kill() {
        if (_pid > 0 && !_exited) {
            ::kill(_pid, SIGKILL);
            Reap(true);
        }
    }
    std::string Output() const {
        std::ifstream in(_log, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    /// Resident memory in KiB (0 when gone).
    long RssKiB() const {
        std::ifstream in("/proc/" + std::to_string(_pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }

private:
    void Reap(bool block) {
        if (_pid <= 0 || _exited) return;
        int status = 0;
        if (::waitpid(_pid, &status, block ? 0 : WNOHANG) == _pid) {
            _exited = true;
            _code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    std::filesystem::path _log;
    pid_t _pid = -1;
    bool _exited = false;
    int _code = -1;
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

}  // namespace brisko::e2e
