/*
 * Keeps this game server listed in the lobby service. StartLobby registers it, retrying until a
 * lobby exists; a heartbeat then keeps pinging, and player count changes are sent as lobby data.
 * All routines share serverLobby: it is set while registered and empty otherwise, and the loops
 * check it after their waits to learn whether to go on. Too many failed pings drop the lobby and
 * begin the registration again.
 */
#include "game/network/server/BriskosLobbyServer.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "game/network/ObstacleNetworkManager.h"
#include "game/network/server/LobbySignIn.h"

namespace brisko {

const std::string BriskosLobbyServer::D_ADDRESS = "Address";
const std::string BriskosLobbyServer::D_PORT = "Port";
const std::string BriskosLobbyServer::D_NAME = "Name";
const std::string BriskosLobbyServer::D_PLAYERS_COUNT = "Players";

void BriskosLobbyServer::Fields(FieldVisitor& v) {
    v("maxPlayers", maxPlayers);
    v("networkManager", networkManager);
    v("heartbeatSeconds", heartbeatSeconds);
    v("heartbeatFailuresToRegister", heartbeatFailuresToRegister);
    v("registerRetrySeconds", registerRetrySeconds);
}

ObstacleNetworkManager* BriskosLobbyServer::Manager() const {
    if (networkManager) return networkManager.get();
    return ObstacleNetworkManager::singleton ? ObstacleNetworkManager::singleton.get() : nullptr;
}

int BriskosLobbyServer::CurrentCount() const {
    auto* m = Manager();
    return m ? m->CurrentPlayersCount() : 0;
}

Routine BriskosLobbyServer::GetPlayerFromAnonymousLoginAsync(LobbyResult<LobbyPlayer>& out) {
    co_await SignInLobbyPlayer(out);
}

void BriskosLobbyServer::StartLobby(GameServerData gameServerData) {
    // Stored before the routine starts, because every registration reads it, including later ones
    // after a lost lobby.
    serverDataConfig = std::move(gameServerData);
    _registering = StartRoutine(Register());
}

Routine BriskosLobbyServer::Register() {
    co_await RegisterOnce();
    // Register runs again after a lost lobby; the flag keeps the count listener from being added
    // twice.
    if (!_listening) {
        if (auto* m = Manager()) {
            m->ServerPlayerCountChanged.AddListener(this, [this](int count) { OnPlayersCountChanged(count); });
            _listening = true;
        }
    }
    // A service that is not up yet (servers and service start in any order) is tried again.
    while (!serverLobby && registerRetrySeconds > 0) {
        // A retry time of zero or less means a single attempt.
        co_await Wait::RealSeconds(registerRetrySeconds);
        // Checked again because a lobby may have been set during the wait.
        if (!serverLobby) co_await RegisterOnce();
    }
}

// Makes one attempt. Each early return leaves serverLobby empty, which is what makes Register try
// again.
Routine BriskosLobbyServer::RegisterOnce() {
    auto& service = LobbyServiceClient::Get();
    if (!service.Initialized()) {
        Log::Info("The lobby service address is not set");
        co_return;
    }
    LobbyResult<LobbyPlayer> player;
    co_await GetPlayerFromAnonymousLoginAsync(player);
    if (!player.ok) {
        Log::Info("{0}", player.error);
        co_return;
    }
    player.value.Data["Type"] = LobbyDataObject{"server", LobbyDataVisibility::Private, ""};

    // Remembered so that changes during the request can be noticed: if 3 was sent and 5 are
    // present when the answer comes, an update with 5 follows.
    const int count = CurrentCount();
    CreateLobbyOptions options;
    options.name = serverDataConfig.Name;
    options.maxPlayers = maxPlayers;
    options.isPrivate = false;
    options.player = player.value;
    options.data[D_NAME] = {serverDataConfig.Name, LobbyDataVisibility::Public, "S1"};
    options.data[D_ADDRESS] = {serverDataConfig.Address, LobbyDataVisibility::Public, "S2"};
    options.data[D_PORT] = {serverDataConfig.Port, LobbyDataVisibility::Public, "S3"};
    options.data[D_PLAYERS_COUNT] = {std::to_string(count), LobbyDataVisibility::Public, "N1"};

    LobbyResult<LobbyRecord> created;
    co_await service.CreateLobby(std::move(options), created);
    if (!created.ok) {
        Log::Info("{0}", created.error);
        co_return;
    }
    serverLobby = std::move(created.value);
    _heartbeatFailures = 0;
    _heartbeat = StartRoutine(Heartbeat(serverLobby->Id, heartbeatSeconds));
    Log::Info("Create new lobby {0} ({1})", serverLobby->Name, serverLobby->Id);
    OnLobbyRegistered.Invoke(*serverLobby);
    // Players who came or went while the lobby was being made.
    if (CurrentCount() != count) OnPlayersCountChanged(CurrentCount());
}

Routine BriskosLobbyServer::Heartbeat(std::string lobbyId, float seconds) {
    auto& service = LobbyServiceClient::Get();
    // The first ping goes out at once; its answer is looked at one period later, just before the
    // next ping.
    _ping = service.SendHeartbeatPing(lobbyId);
    while (true) {
        co_await Wait::RealSeconds(seconds);
        if (!serverLobby) co_return;
        // The last ping was not waited for; its answer is looked at now.
        if (_ping.isDone()) {
            if (_ping.Succeeded()) {
                _heartbeatFailures = 0;
            } else {
                const bool gone = LobbyServiceClient::IsGone(_ping.response());
                // A lobby reported gone jumps straight to the limit. Other failures add up: with a
                // limit of 3, the third in a row triggers a new registration, and one success sets
                // the count back to 0.
                _heartbeatFailures = gone ? heartbeatFailuresToRegister : _heartbeatFailures + 1;
                Log::Warning("Lobby heartbeat failed ({0} in a row): {1}", _heartbeatFailures,
                             LobbyServiceClient::Describe(_ping.response()));
                // On 401 the sign-in is dropped before the new registration asks for a player.
                if (gone && _ping.status() == 401) service.SignOut();
            }
        }
        if (_heartbeatFailures >= heartbeatFailuresToRegister) {
            // This loop ends here; a successful registration starts a new one for the new lobby's
            // id.
            StartRoutine(RegisterAgain());
            co_return;
        }
        _ping = service.SendHeartbeatPing(serverLobby->Id);
    }
}

Routine BriskosLobbyServer::RegisterAgain() {
    if (serverLobby) {
        Log::Warning("Registering the lobby again after {0} failed heartbeats", _heartbeatFailures);
        // The old lobby may still be there if the service only failed to answer.
        LobbyServiceClient::Get().DeleteLobby(serverLobby->Id).Detach();
        // While this is empty, count changes are ignored; RegisterOnce reads the current count
        // itself.
        serverLobby.reset();
    }
    _registering = StartRoutine(Register());
    co_return;
}

void BriskosLobbyServer::OnPlayersCountChanged(int playercount) {
    Log::Info("Try update to new count {0}", playercount);
    if (!serverLobby) return;
    // One update in flight; the newest count goes out after it, so a stale one never wins.
    _pendingCount = playercount;
    // If 5 and then 6 arrive while 4 is being sent, only 6 goes out next.
    if (!_updating.IsRunning()) _updating = StartRoutine(SendCounts());
}

Routine BriskosLobbyServer::SendCounts() {
    while (_pendingCount && serverLobby) {
        const int count = *_pendingCount;
        // Cleared before the wait, so a value found afterwards is a newer count.
        _pendingCount.reset();
        serverLobby->Data[D_PLAYERS_COUNT] = {std::to_string(count), LobbyDataVisibility::Public, "N1"};
        // The lobby may be removed or replaced during the request. The copied id lets the answer
        // be stored only if the same lobby is still held.
        const std::string id = serverLobby->Id;
        LobbyResult<LobbyRecord> updated;
        co_await LobbyServiceClient::Get().UpdateLobbyData(id, serverLobby->Data, updated);
        if (!updated.ok) {
            Log::Warning("{0}", updated.error);
            // The failed count is not sent again; the loop goes on only if a newer one is waiting.
            continue;
        }
        if (serverLobby && serverLobby->Id == id) serverLobby = std::move(updated.value);
    }
}

// Clears serverLobby at once, without waiting for the deletion, so the heartbeat and count loops
// stop at their next check. The caller gets the request to wait for or detach, or an empty one
// when no lobby is held.
HttpRequest BriskosLobbyServer::RemoveLobby() {
    if (!serverLobby) return {};
    auto request = LobbyServiceClient::Get().DeleteLobby(serverLobby->Id);
    serverLobby.reset();
    return request;
}

void BriskosLobbyServer::OnDestroy() {
    if (serverLobby) RemoveLobby().Detach();
}

}  // namespace brisko
