// A game program running beside the test: started with its own data folder, signalled,
// polled with deadlines, and always ended (killed at the latest when the test ends).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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

}  // namespace brisko::e2e
