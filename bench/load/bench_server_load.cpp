// Server load, measured the way an operator would: a dedicated server pinned to one core
// (taskset) and real load clients (brisko-bots, on other cores), joined, walking, jumping
// and chatting. Prints, per client count, the server's 95th-percentile frame time over the
// steady part of the run and its peak memory; then clients_held_one_core (the most clients
// with a p95 frame time of at most 5 ms) and server_bytes_per_client_second at 100 clients.
// Each level also shows the server's CPU in its own code and in the kernel, in ms a second.
//   bench_server_load [--seconds S] [--counts 100,250,500,...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

uint16_t FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

pid_t Start(const std::vector<std::string>& args, const fs::path& dataDir, const fs::path& log) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("BRISKO_DATA_DIR", dataDir.c_str(), 1);
        if (FILE* out = std::fopen(log.c_str(), "w")) {
            ::dup2(::fileno(out), 1);
            ::dup2(::fileno(out), 2);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int Wait(pid_t pid, int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

bool Listening(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// A process's user and system CPU time so far, in seconds.
bool CpuSeconds(pid_t pid, double& user, double& system) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return false;
    std::stringstream rest(text.substr(close + 2));
    std::string field;
    double ticks[2] = {0, 0};
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks[i - 14] = std::atof(field.c_str());
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    user = ticks[0] / hz;
    system = ticks[1] / hz;
    return true;
}

struct Result {
    int clients = 0;
    double p95 = 0, p50 = 0, max = 0;
    double userMsPerS = 0, systemMsPerS = 0;  // the server's CPU over the steady part
    long peakRssKiB = 0;
    double bytesPerClientSecond = 0;
    int joined = 0;
    bool ok = false;
};

Result RunLevel(int clients, double seconds, int serverCore, const std::vector<int>& botCores) {
    Result r;
    r.clients = clients;
    const fs::path dir = fs::temp_directory_path() / ("brisko-load-" + std::to_string(::getpid()) + "-" + std::to_string(clients));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const uint16_t port = FreePort();
    const double join = std::max(3.0, clients / 100.0 * 2.0);
    const double total = join + seconds + 4;
    const fs::path stats = dir / "frames.json";
    // Room for every load client, all of them from loopback.
    std::ofstream(dir / "server.cfg") << R"({"maxplayers": 5000})";
    pid_t server = Start({"taskset", "-c", std::to_string(serverCore), BRISKO_PROGRAM, "--server", "--port", std::to_string(port),
                          "--per-address", "0",
                          "--seconds", std::to_string(total + 6), "--frame-stats", stats.string()},
                         dir, dir / "server.log");
    for (int i = 0; i < 300 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto loopStart = std::chrono::steady_clock::now();  // its frame clock starts about now
    // The steady part: everyone has joined and nobody has left yet.
    const double from = join + 1.0, to = join + seconds - 1.0;
    // At most 125 clients per load process, each on its own core, so the load keeps its pace.
    const int processes = std::max(1, (clients + 124) / 125);
    std::vector<pid_t> bots;
    for (int p = 0; p < processes; ++p) {
        const int n = clients / processes + (p < clients % processes ? 1 : 0);
        const std::string core = std::to_string(botCores[static_cast<size_t>(p) % botCores.size()]);
        bots.push_back(Start({"taskset", "-c", core, BRISKO_BOTS, "--connect", "127.0.0.1:" + std::to_string(port), "--clients",
                              std::to_string(n), "--seconds", std::to_string(join + seconds), "--join-spread", std::to_string(join),
                              "--chat-every", "5", "--abrupt-share", "0", "--seed", std::to_string(p + 1), "--report",
                              (dir / ("bots" + std::to_string(p) + ".json")).string()},
                             dir, dir / ("bots" + std::to_string(p) + ".log")));
    }
    // Where the server's core goes in the steady part: its own code, or the kernel's (the
    // sockets' system calls, and on loopback the receivers' TCP work too).
    double user0 = 0, system0 = 0, user1 = 0, system1 = 0;
    auto at = [&](double s) { return loopStart + std::chrono::milliseconds(static_cast<long>(s * 1000)); };
    std::this_thread::sleep_until(at(from));
    const bool cpu0 = CpuSeconds(server, user0, system0);
    std::this_thread::sleep_until(at(to));
    if (cpu0 && CpuSeconds(server, user1, system1) && to > from) {
        r.userMsPerS = (user1 - user0) / (to - from) * 1000;
        r.systemMsPerS = (system1 - system0) / (to - from) * 1000;
    }
    for (pid_t b : bots) Wait(b, static_cast<int>(total + 60));
    ::kill(server, SIGTERM);
    Wait(server, 30);
    for (int p = 0; p < processes; ++p) {
        std::ifstream in(dir / ("bots" + std::to_string(p) + ".json"));
        json j = json::parse(in, nullptr, false);
        if (j.is_object()) r.joined += j.value("joined", 0);
    }
    std::ifstream in(stats);
    json doc = json::parse(in, nullptr, false);
    if (!doc.is_object()) return r;
    std::vector<double> ms;
    double firstT = -1, lastT = 0;
    double firstBytes = 0, lastBytes = 0;
    for (const json& f : doc["frames"]) {
        const double t = f[0], d = f[1], bytes = f[2];
        if (t < from || t > to) continue;
        ms.push_back(d);
        if (firstT < 0) {
            firstT = t;
            firstBytes = bytes;
        }
        lastT = t;
        lastBytes = bytes;
    }
    if (ms.empty()) return r;
    std::sort(ms.begin(), ms.end());
    r.p50 = ms[ms.size() / 2];
    r.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    r.max = ms.back();
    r.peakRssKiB = doc.value("peakRssKiB", 0L);
    if (lastT > firstT) r.bytesPerClientSecond = (lastBytes - firstBytes) / (lastT - firstT) / clients;
    r.ok = r.joined == clients;
    fs::remove_all(dir);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    // Fine steps up to the goal of 500, so the most held is known to within 50.
    std::vector<int> counts = {100, 150, 200, 250, 300, 350, 400, 450, 500, 750, 1000};
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--counts" && i + 1 < argc) {
            counts.clear();
            std::stringstream ss(argv[++i]);
            for (std::string n; std::getline(ss, n, ',');) counts.push_back(std::atoi(n.c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_server_load [--seconds S] [--counts 100,250,500]\n");
            return 2;
        }
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::vector<int> botCores;
    for (int c = 1; c < cores; ++c) botCores.push_back(c);
    if (botCores.empty()) botCores.push_back(0);
    std::printf("server on core 0, load clients on cores 1-%d, %.0f s steady at each level\n", cores - 1, seconds);
    std::printf("%8s %8s %10s %10s %10s %14s %12s %10s %10s\n", "clients", "joined", "p50_ms", "p95_ms", "max_ms",
                "peak_rss_MiB", "bytes/cl/s", "user_ms/s", "sys_ms/s");
    int held = 0;
    double bytesAt100 = 0;
    for (int n : counts) {
        Result r = RunLevel(n, seconds, 0, botCores);
        std::printf("%8d %8d %10.2f %10.2f %10.2f %14.1f %12.0f %10.0f %10.0f\n", n, r.joined, r.p50, r.p95, r.max,
                    r.peakRssKiB / 1024.0, r.bytesPerClientSecond, r.userMsPerS, r.systemMsPerS);
        std::fflush(stdout);
        if (n == 100) bytesAt100 = r.bytesPerClientSecond;
        if (r.ok && r.p95 <= 5.0) held = std::max(held, n);
        else if (n >= 500) break;  // at or past the goal and over the bound: no need to go on
    }
    std::printf("clients_held_one_core %d\n", held);
    std::printf("server_bytes_per_client_second %.0f\n", bytesAt100);
    return 0;
}
