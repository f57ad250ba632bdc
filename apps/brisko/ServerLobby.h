// The dedicated server's link to the lobby service: registers the server, keeps its lobby
// alive and its count current, reports the count, keeps the liveness file fresh, and
// deletes the lobby as the server stops.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/Engine.h"
#include "game/network/server/ServerConfigItem.h"

namespace brisko {

class ObstacleNetworkManager;
class BriskosLobbyServer;
class ServerConfiguration;

struct ServerLobbyOptions {
    std::string lobbyUrl;       // --lobby, else server.cfg's "lobby"; empty: no registration
    std::string projectId;      // --lobby-project, else server.cfg's "lobbyproject"
    std::string publicAddress;  // --public-address, else config.cfg's "addr", else 127.0.0.1
    std::string name;           // --name, else config.cfg's "name", else server.cfg's "name"
    std::filesystem::path aliveFile;  // --alive-file: touched every second while frames run
};

class ServerLobby {
public:
    /// Wires the components onto the network manager's object and starts registering.
    ServerLobby(World& world, ObstacleNetworkManager& manager, const ServerConfigItem& config,
                ServerLobbyOptions options);
    /// After each frame.
    void AfterFrame();
    /// Deletes the lobby and runs frames until the service answered (3 s at most).
    void Stop(World& world);

private:
    ServerLobbyOptions _options;
    Ref<BriskosLobbyServer> _lobbyServer;
    Ref<ServerConfiguration> _configuration;
    std::chrono::steady_clock::time_point _nextTouch{};
};

}  // namespace brisko
