// brisko-lobby: the lobby service and server directory (docs/lobby.md).
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "apps/brisko-lobby/LobbyService.h"

namespace {

// The defaults quoted here are text only: main assigns an option only when its flag is given, so
// the values in effect come from ServiceOptions and both places must change together.
const char* kUsage =
    "usage: brisko-lobby [--port N] [--data DIR] [options]\n"
    "  --port N               port to listen on (default 8080; 0 picks a free one)\n"
    "  --host ADDR            address to listen on (default 127.0.0.1)\n"
    "  --data DIR             folder of the state database (default ./lobby-data)\n"
    "  --store sqlite:FILE    the state database (default sqlite:DIR/lobby-state.sqlite)\n"
    "  --expiry S             seconds a lobby lives after its last heartbeat (default 30)\n"
    "  --rate N               requests per second per address (default 20; 0 = no limits at all)\n"
    "  --sign-ins N           new sign-ins per minute per address (default 30)\n"
    "  --max-body BYTES       largest request body (default 16384)\n"
    "  --lobbies-per-player N lobbies one sign-in may hold (default 5)\n"
    "  --max-players N        signed-in players kept (default 10000)\n"
    "  --probe-timeout S      seconds to reach a game port (default 1)\n"
    "  --probe-allow ADDR     also dial ADDR when another address registers it (repeatable)\n"
    "  --web DIR              also serve the built web page from DIR at / (docs/lobby.md)\n"
    "  --web-streams N        large page files sent at one time (default 8)\n"
    "  --test-clock           enable POST /test/clock (tests only)\n";

// Accepts text only if std::stod consumes all of it: "8080x" stops after 4 of 5 characters and is
// refused, while "1e3" passes as 1000. `out` is written only on success.
bool ReadNumber(const std::string& text, double lo, double hi, double& out) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        // The range test is negated as a whole so that NaN, which stod can parse, fails it; `v <
        // lo || v > hi` would let NaN through.
        if (used != text.size() || !(v >= lo && v <= hi)) return false;
        out = v;
        return true;
    } catch (...) {
        // stod throws when there is no number at all and when the value overflows a double, such
        // as "1e999".
        return false;
    }
}

}  // namespace

// Exits with 2 for a bad command line, 1 when the service cannot start, and 0 after help or a
// stop. Flags apply left to right, so a repeated one overwrites the earlier value, except
// --probe-allow, which appends.
int main(int argc, char** argv) {
    brisko::lobby::ServiceOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](double lo, double hi) {
            double v = 0;
            if (i + 1 >= argc || !ReadNumber(argv[i + 1], lo, hi, v)) {
                std::cerr << "brisko-lobby: " << arg << " needs a number from " << lo << " to " << hi << "\n" << kUsage;
                std::exit(2);
            }
            // `i` is captured by reference, so this makes the loop skip the number just consumed.
            ++i;
            return v;
        };
        auto text = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "brisko-lobby: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            // The next argument is taken whatever it looks like: `--host --port` makes "--port"
            // the host.
            return argv[++i];
        };
        if (arg == "--port") options.port = static_cast<int>(value(0, 65535));
        else if (arg == "--host") options.host = text();
        else if (arg == "--data") options.dataDir = text();
        else if (arg == "--store") options.store = text();
        else if (arg == "--expiry") options.limits.expirySeconds = value(0.1, 86400);
        else if (arg == "--rate") {
            options.requestsPerSecond = value(0, 1e6);
            // The burst follows the rate but stays at least 1: 20 gives 40, while 0.2 gives 1
            // instead of 0.4.
            options.requestBurst = std::max(1.0, options.requestsPerSecond * 2);
        } else if (arg == "--sign-ins") options.signInsPerMinute = value(1, 1e6);
        else if (arg == "--max-body") options.maxBodyBytes = static_cast<size_t>(value(64, 1 << 24));
        else if (arg == "--lobbies-per-player") options.limits.lobbiesPerPlayer = static_cast<int>(value(1, 1e6));
        else if (arg == "--max-players") options.limits.maxPlayers = static_cast<size_t>(value(1, 1e7));
        else if (arg == "--probe-timeout") options.probeTimeout = value(0.01, 60);
        else if (arg == "--probe-allow") options.probeAllow.push_back(text());
        else if (arg == "--web") options.webDir = text();
        else if (arg == "--web-streams") options.webStreams = static_cast<int>(value(1, 1024));
        else if (arg == "--test-clock") options.testClock = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "brisko-lobby: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }

    // Signals go to one waiting thread; every other thread starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must precede the service's construction and Start(), because a thread inherits its
    // creator's mask. A thread with SIGTERM unblocked could take it with the default action,
    // ending the process without Stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the peer has closed then fails with an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    brisko::lobby::LobbyService service(options);
    std::string error;
    if (!service.Start(&error)) {
        std::cerr << "brisko-lobby: " << error << std::endl;
        return 1;
    }
    if (!options.webDir.empty())
        std::cout << "brisko-lobby serving the web page from " << service.WebRoot().string() << " at http://"
                  << options.host << ":" << service.Port() << "/" << std::endl;
    // The port comes from the service because with --port 0 the number is known only after
    // Start().
    std::cout << "brisko-lobby listening on http://" << options.host << ":" << service.Port() << std::endl;

    std::thread waiter([&] {
        int sig = 0;
        // A stop signal that arrived during startup stays pending while blocked, and is picked up
        // here.
        sigwait(&stopSignals, &sig);
        std::cout << "brisko-lobby stopping (signal " << sig << ")" << std::endl;
        service.Stop();
    });
    service.Serve();
    // Serve() also ends if the listener fails; make sure the waiter is released then.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // If Serve() ended by itself, the signal sent above wakes the waiter, so the stopping message
    // appears then too. Destroying the thread object unjoined would call std::terminate.
    waiter.join();
    // The waiter has already called Stop() by now, so Stop() must tolerate a second call.
    service.Stop();
    return 0;
}
