/*
 * Hangs the server's reporting and lobby components on the network manager's object, then serves
 * the frame loop with a heartbeat file and a closing step. The constructor always sets up player
 * count reporting, but registers a lobby only when a lobby URL is given. AfterFrame belongs after
 * each world frame. Stop comes last and needs the world still able to run, because it drives
 * further frames itself while the removal request completes.
 */
#include "apps/brisko/ServerLobby.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/http/HttpSystem.h"
#include "game/network/ObstacleNetworkManager.h"
#include "game/network/server/BriskosLobbyServer.h"
#include "game/network/server/LobbyServiceClient.h"
#include "game/network/server/ServerConfiguration.h"
#include "game/network/server/ServerDisabler.h"

namespace brisko {

ServerLobby::ServerLobby(World& world, ObstacleNetworkManager& manager, const ServerConfigItem& config,
                         ServerLobbyOptions options)
    : _options(std::move(options)) {
    GameObject& host = manager.gameObject();

    auto* configuration = host.AddComponent<ServerConfiguration>();
    configuration->networkManager = Ref<NetworkManager>(&manager);
    configuration->serverConfigItem = config;
    configuration->ApiLink = config.RestApiLink;
    manager.ServerPlayerCountChanged.AddListener(configuration, [configuration](int count) {
        configuration->SendPlayerCountChanged(count);
    });
    _configuration = Ref<ServerConfiguration>(configuration);

    // Past this point everything concerns registration. Returning here leaves _lobbyServer empty,
    // which Stop takes as nothing to delete.
    if (_options.lobbyUrl.empty()) return;
    LobbyServiceClient::Get().Configure({_options.lobbyUrl, _options.projectId, 10.0});

    GameServerData record = host.AddComponent<ServerDisabler>()->LoadDefaults();
    // Each field goes to the first source that has a value: the option overwrites the loaded
    // default, and the fallback fills only what is still empty. With no name option and a loaded
    // name "A", the record stays "A" whatever config.ServerName holds.
    if (!_options.name.empty()) record.Name = _options.name;
    if (record.Name.empty()) record.Name = config.ServerName;
    if (!_options.publicAddress.empty()) record.Address = _options.publicAddress;
    if (record.Address.empty()) record.Address = "127.0.0.1";
    if (record.Port.empty()) record.Port = std::to_string(manager.ServerPort());

    auto* lobbyServer = host.AddComponent<BriskosLobbyServer>();
    lobbyServer->networkManager = Ref<ObstacleNetworkManager>(&manager);
    // Keeps the limit within 1 to 1000: a configured 0 becomes 1, and 5000 becomes 1000.
    lobbyServer->maxPlayers = std::clamp(config.MaxPlayers, 1, 1000);
    // Without a report link of its own, the count is also reported to the lobby's report link.
    if (config.RestApiLink.empty()) {
        // The link needs the lobby's Id, so it can be built only once registration has succeeded.
        // The URL is captured by value because the callback can run after this constructor has
        // returned.
        lobbyServer->OnLobbyRegistered.AddListener(configuration, [configuration, url = _options.lobbyUrl](LobbyRecord lobby) {
            configuration->ApiLink = url + "/report?lobby=" + lobby.Id + "&token=" + LobbyServiceClient::Get().Token() +
                                     "&users=" + ServerConfiguration::userTemplate;
        });
    }
    Log::Info("Registering \"{0}\" at {1}:{2} in the lobby service {3}", record.Name, record.Address, record.Port,
              _options.lobbyUrl);
    lobbyServer->StartLobby(record);
    _lobbyServer = Ref<BriskosLobbyServer>(lobbyServer);
    (void)world;
}

void ServerLobby::AfterFrame() {
    if (_options.aliveFile.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < _nextTouch) return;
    // Counted from now rather than from the missed deadline, so a five second stall leads to one
    // write, not five.
    _nextTouch = now + std::chrono::seconds(1);
    // Rewritten whole, so its modification time tells the liveness probe the loop runs.
    int fd = ::open(_options.aliveFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch()).count()) + "\n";
    [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
    ::close(fd);
}

void ServerLobby::Stop(World& world) {
    if (!_lobbyServer) return;
    HttpRequest removal = _lobbyServer->RemoveLobby();
    if (!removal.valid()) return;
    HttpSystem::Of(world).SetIoWait(0.01);
    // The limit is tested between frames, so one slow frame can carry the wait past three seconds.
    // If time runs out first, the request counts as not succeeded and the warning is logged.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!removal.isDone() && std::chrono::steady_clock::now() < until) world.Frame(1.0 / 60.0);
    if (removal.Succeeded()) Log::Info("Lobby deleted");
    else Log::Warning("The lobby could not be deleted: {0}", LobbyServiceClient::Describe(removal.response()));
}

}  // namespace brisko
