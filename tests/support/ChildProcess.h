// A program run beside a test: started with its own arguments and environment, its output
// captured in a file, waited on with deadlines, and always ended (SIGKILL at the latest)
// when the handle goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brisko::test {

/// Polls `done` every few milliseconds until it holds or `limit` passes.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class ChildProcess {
public:
    /// With ownGroup the program leads a process group of its own, which SignalGroup reaches
    /// whole, as a terminal's Ctrl-C would.
    ChildProcess(std::string program, std::vector<std::string> args, std::filesystem::path log,
                 std::vector<std::pair<std::string, std::string>> env = {}, bool ownGroup = false)
        : _log(std::move(log)) {
        _pid = ::fork();
        if (_pid == 0) {
            if (ownGroup) ::setpgid(0, 0);
            for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            if (FILE* out = std::fopen(_log.c_str(), "w")) {
                ::dup2(::fileno(out), 1);
                ::dup2(::fileno(out), 2);
            }
            std::vector<char*> argv{program.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            _exit(127);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    pid_t pid() const { return _pid; }
    bool running() { return Reap(0) && _status < 0; }

    std::string Output() const {
        std::ifstream in(_log, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    /// Waits until the output holds `text`; false when the program ended or time ran out.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return PollUntil([&] { return Output().find(text) != std::string::npos || !running(); }, limit) &&
               Output().find(text) != std::string::npos;
    }

    void Signal(int sig) {
        if (_pid > 0 && _status < 0) ::kill(_pid, sig);
    }
    void SignalGroup(int sig) {
        if (_pid > 0 && _status < 0) ::kill(-_pid, sig);
    }
    /// The exit code after a normal end, 128 + signal after a signal, -1 when still running at the deadline.
    int WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        PollUntil([&] { return !running(); }, limit);
        return _status;
    }
    void Kill() {
        if (_pid <= 0 || _status >= 0) return;
        ::kill(_pid, SIGKILL);
        Reap(1);
    }

private:
    // Returns false only when waitpid fails; sets _status once the child is gone.
    bool Reap(int block) {
        if (_pid <= 0 || _status >= 0) return true;
        int status = 0;
        pid_t r = ::waitpid(_pid, &status, block ? 0 : WNOHANG);
        if (r == _pid) _status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return r >= 0;
    }

    std::filesystem::path _log;
    pid_t _pid = -1;
    int _status = -1;
};

}  // namespace brisko::test
