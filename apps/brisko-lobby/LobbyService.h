// The lobby service over HTTP: sign-in, lobbies, the server directory and the player-count
// report, on cpp-httplib's thread pool; every answered change is in the SQLite state first.
// Background threads expire lobbies and check that listed game ports answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/brisko-lobby/LobbyStore.h"
#include "apps/brisko-lobby/StateDb.h"
#include "apps/brisko-lobby/WebFiles.h"

namespace httplib {
class Server;
}

namespace brisko::lobby {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8080;  // 0: any free port
    std::filesystem::path dataDir = "lobby-data";
    std::string store;  // "sqlite:FILE"; empty: sqlite:DATA/lobby-state.sqlite
    StoreLimits limits;
    size_t maxBodyBytes = 16 * 1024;
    double requestsPerSecond = 20;  // per peer address (an IPv6 /64); 0 = no limit on anything
    double requestBurst = 40;
    double signInsPerMinute = 30;   // new sign-ins per peer address, also the burst
    bool testClock = false;  // POST /test/clock may step the service's clock
    double probeTimeout = 1.0;
    double probeRetry = 2.0;
    std::vector<std::string> probeAllow;  // game addresses dialed whoever registers them
    double saveInterval = 0.25;
    std::filesystem::path webDir;  // empty: no web page
    int webStreams = 8;            // large page files sent at one time
};

/// The service's clock: a monotonic one that a test may step forward.
class ServiceClock {
public:
    double Now() const;
    void Advance(double seconds);

private:
    std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
    std::atomic<double> _offset{0};
};

class LobbyService {
public:
    explicit LobbyService(ServiceOptions options);
    ~LobbyService();
    LobbyService(const LobbyService&) = delete;
    LobbyService& operator=(const LobbyService&) = delete;

    /// Loads the state, binds the port and starts the background threads; false with a
    /// reason in `error` when it cannot.
    bool Start(std::string* error);
    int Port() const { return _port; }
    /// Serves until Stop(); call from one thread.
    void Serve();
    /// Ends Serve(), the background threads, and writes the state a last time.
    void Stop();

    LobbyStore& store() { return _store; }
    /// The web page's folder, resolved; empty without --web.
    std::filesystem::path WebRoot() const { return _web ? _web->root() : std::filesystem::path(); }
    std::filesystem::path StateFile() const;

private:
    void Routes();
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };
    /// Takes one from the key's bucket; false, with the seconds until the next, when empty.
    bool Take(std::map<std::string, Bucket>& table, const std::string& key, double rate, double burst,
              double* wait = nullptr);
    static std::string AddressKey(const std::string& address);
    static bool SameAddress(const std::string& a, const std::string& b);
    void Housekeeping();
    void Probing();
    bool LoadState(std::string* error);

    ServiceOptions _options;
    ServiceClock _clock;
    std::unique_ptr<StateDb> _db;  // before _store, which writes through it
    LobbyStore _store;
    std::unique_ptr<WebFiles> _web;  // before _http: the server's threads use it until they end
    std::unique_ptr<httplib::Server> _http;
    int _port = 0;

    std::mutex _rateMutex;
    std::map<std::string, Bucket> _buckets;        // requests, by address
    std::map<std::string, Bucket> _signInBuckets;  // sign-ins, by address

    std::mutex _wakeMutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::thread _housekeeper;
    std::thread _prober;
    std::atomic<bool> _stopped{false};
};

}  // namespace brisko::lobby
