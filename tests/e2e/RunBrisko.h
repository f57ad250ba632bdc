// Runs the game program as a child process with a fresh data folder, for whole-program tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace brisko::e2e {

struct RunResult {
    int exitCode = -1;  // -1: killed by a signal or by the time limit
    std::string output;  // stdout and stderr together
};

/// A fresh folder for one test, removed at the end.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& tag) {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("brisko-e2e-" + tag + "-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

/// Runs program with args, BRISKO_DATA_DIR set to dataDir; killed after limit.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& dataDir,
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
    RunResult result;
    const std::filesystem::path log = dataDir / "run.log";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("BRISKO_DATA_DIR", dataDir.c_str(), 1);
        FILE* out = std::fopen(log.c_str(), "w");
        if (out) {
            ::dup2(::fileno(out), 1);
            ::dup2(::fileno(out), 2);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.output = ReadText(log) + "\n[killed after the time limit]";
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling a child, not waiting on the game
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.output = ReadText(log);
    return result;
}

inline std::string BriskoPath() { return BRISKO_PROGRAM; }

}  // namespace brisko::e2e
