// The game program: options from the command line, the world, the main loop, the state dump.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "game/network/server/ServerConfigItem.h"

namespace brisko {

struct GameOptions {
    bool headless = false;
    std::string scene;               // build index or name; empty: the program's first scene
    std::optional<int> frames;       // run exactly this many frames of 1/60 s, as fast as possible
    int frameRate = 60;              // --frame-rate: headless counted frames are 1/frameRate s
    std::string dumpState;           // write the state JSON here at the end
    std::string tracePlayers;        // every networked player's position, every frame, here
    std::string screenshot;          // PNG of the last frame (window runs only)
    std::string inputScript;         // timed device events to play (JSON)
    bool help = false;
    bool autopilot = false;          // drive the character to the finish
    bool touch = false;              // touch play on a desktop: the mouse is one finger
    std::vector<std::string> directory;  // server directory addresses in place of the scene's
    // Networked runs.
    bool server = false;             // the dedicated server: headless, no player of its own
    bool host = false;               // a server with a local player
    std::string connectHost;         // --connect HOST:PORT: a client straight to that server
    std::optional<int> connectPort;
    bool connectTls = false;         // --connect wss://HOST:PORT: secure WebSockets
    std::string caFile;              // --ca-file: more trusted roots for the server's certificate
    std::optional<int> port;         // --port: the server's port (else server.cfg's)
    std::optional<double> seconds;   // run this many seconds of real time, then exit
    std::string bind;                // the server's listening address (default every interface)
    std::optional<int> perAddress;   // --per-address: connections one address may hold
    // The dedicated server's lobby registration.
    std::string lobby;               // --lobby URL: the lobby service (else server.cfg's "lobby")
    std::string lobbyProject;        // --lobby-project ID (else server.cfg's "lobbyproject")
    std::string publicAddress;       // --public-address: the address clients reach this server at
    std::string serverName;          // --name: the server's listed name
    std::string aliveFile;           // --alive-file: touched every second while the server runs
    bool networked() const { return server || host || !connectHost.empty(); }
    bool mapPicture = false;         // write map.json and map.png of the scene, then exit
    std::string frameStats;          // networked runs: every frame's time and the bytes sent, as JSON
};

/// "host:port", "[v6]:port"; false with error set.
bool ParseHostPort(const std::string& text, std::string& host, int& port, std::string& error);

/// Parses the flags; false with error set on a bad command line.
bool ParseGameOptions(int argc, char** argv, GameOptions& out, std::string& error);
std::string GameUsage();
/// The build list, numbered, for --help.
std::string SceneList(World& world);

/// The state written by --dump-state.
nlohmann::json DumpState(World& world);

/// Every component type the game's scenes name.
void RegisterGameTypes();

class Autopilot;
class ServerLobby;

/// One run of the game in three steps, so that either the program's own loop or the
/// browser's animation frame drives its frames.
class GameSession {
public:
    explicit GameSession(const GameOptions& options);
    ~GameSession();
    /// Loads the scene and starts what the options ask for; false when the run is over
    /// already (an error, or a run that does all its work at start), with exitCode() set.
    bool Begin();
    World& world();
    /// After each frame: the state on request, the lobby's report.
    void AfterFrame();
    /// The autopilot reached the finish.
    bool Finished() const;
    /// Saves, writes the state file, and returns the run's exit code.
    int End();
    int exitCode() const { return _exitCode; }

private:
    GameOptions _options;
    std::unique_ptr<World> _world;
    std::unique_ptr<ServerLobby> _lobby;
    ServerConfigItem _serverConfig;
    Autopilot* _autopilot = nullptr;
    int _exitCode = 0;
};

/// Seconds of real time since the last tick (1/60 the first time); the world bounds a
/// stall's step itself.
class FrameClock {
public:
    double Tick();

private:
    std::chrono::steady_clock::time_point _last;
    bool _started = false;
};

int RunGame(const GameOptions& options);

}  // namespace brisko
