// Registers the dedicated server as a public lobby in the lobby service, keeps it alive
// with a heartbeat, keeps its player count there, and deletes it when it goes away.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/http/HttpRequest.h"
#include "game/network/server/GameServerData.h"
#include "game/network/server/LobbyServiceClient.h"

namespace brisko {

class ObstacleNetworkManager;

class BriskosLobbyServer : public Component {
public:
    static const std::string D_ADDRESS;        // "Address"
    static const std::string D_PORT;           // "Port"
    static const std::string D_NAME;           // "Name"
    static const std::string D_PLAYERS_COUNT;  // "Players"

    std::optional<LobbyRecord> serverLobby;
    int maxPlayers = 100;
    GameServerData serverDataConfig;
    /// When unset, the process's network manager.
    Ref<ObstacleNetworkManager> networkManager;
    float heartbeatSeconds = 15;
    /// Heartbeats failing in a row before the lobby is registered anew. A heartbeat the
    /// service refuses because it no longer knows the lobby or the token counts at once.
    int heartbeatFailuresToRegister = 3;
    /// Seconds before a failed registration is tried again (0: never).
    float registerRetrySeconds = 10;

    /// Raised each time a lobby is registered (again).
    Event<LobbyRecord> OnLobbyRegistered;

    void StartLobby(GameServerData gameServerData);
    static Routine GetPlayerFromAnonymousLoginAsync(LobbyResult<LobbyPlayer>& out);
    void OnPlayersCountChanged(int playercount);
    /// Asks the service to delete the lobby now and forgets it; the request comes back so
    /// a server that is stopping can wait for it. Empty when there is no lobby.
    HttpRequest RemoveLobby();
    bool IsRegistering() const { return _registering.IsRunning(); }

    void Fields(FieldVisitor& v) override;

protected:
    void OnDestroy() override;

private:
    Routine Register();
    Routine RegisterOnce();
    Routine Heartbeat(std::string lobbyId, float seconds);
    Routine RegisterAgain();
    Routine SendCounts();
    ObstacleNetworkManager* Manager() const;
    int CurrentCount() const;

    RoutineHandle _registering;
    RoutineHandle _heartbeat;
    RoutineHandle _updating;
    HttpRequest _ping;
    std::optional<int> _pendingCount;
    int _heartbeatFailures = 0;
    bool _listening = false;
};

}  // namespace brisko
