#include "game/network/ObstacleNetworkManager.h"

#include <algorithm>

#include "engine/core/Singleton.h"
#include "engine/net/Transport.h"
#include "game/core/NetRole.h"
#include "game/course/CheckPoint.h"
#include "game/network/Chat.h"
#include "game/network/PlayerNetworkResolver.h"

namespace brisko {

void ObstacleNetworkManager::Awake() {
    // Back in a scene that makes the manager again (the menu after a game), the idle one
    // kept across loads gives way to the scene's own, which carries the scene's wiring.
    if (ObstacleNetworkManager* kept = singleton.get(); kept && kept != this && !kept->isServer() && !kept->isClient()) {
        // Why the last game ended stays on screen in the menu.
        _gaveUp = kept->_gaveUp;
        _gaveUpUntil = kept->_gaveUpUntil;
        world().Destroy(&kept->gameObject());
    }
    PublishNewest(singleton, this);
    NetworkManager::Awake();
    clientReconnected.AddListener(this, [this] { _backToCheckpoint = true; });
    // Moving platforms run where the server is; a pure client shows the server's.
    NetRole::clientOnly = [] {
        ObstacleNetworkManager* m = singleton.get();
        return m && m->isClient() && !m->isServer();
    };
}

void ObstacleNetworkManager::OnStartClient() {
    _reachedServer = false;
    _backToCheckpoint = false;
    _gaveUpUntil = 0;
}

void ObstacleNetworkManager::OnClientConnect() { _reachedServer = true; }

void ObstacleNetworkManager::OnClientError(TransportError, const std::string& text) {
    // Only a game that was under way: the menu says itself why a try did not get in.
    if (!_reachedServer) return;
    _gaveUp = ConnectionNotice::GaveUpLine(text);
    _gaveUpUntil = LocalTime() + kGaveUpSeconds;
}

void ObstacleNetworkManager::Update() {
    if (isServer()) return;
    if (_backToCheckpoint && IsClientConnected()) {
        // The course kept its progress while the link was down; the player it gets back
        // (at the start, as every new arrival) goes to the checkpoint it had reached.
        for (auto* p : world().FindObjectsOfType<PlayerNetworkResolver>()) {
            if (!p->isLocalPlayer()) continue;
            if (CheckPointManager* course = CheckPointManager::Instance.get(); course && course->ActiveIndex() >= 0)
                course->ReturnToCheckPoint();
            _backToCheckpoint = false;
        }
    }
    if (IsClientReconnecting()) _notice.Show(world(), ConnectionNotice::ReconnectingLine(ReconnectingSeconds()));
    else if (LocalTime() < _gaveUpUntil) _notice.Show(world(), _gaveUp);
    else if (!_notice.shown().empty()) _notice.Hide(world());
}

void ObstacleNetworkManager::OnDestroy() {
    _notice.Hide(world());
    NetworkManager::OnDestroy();
    ClearIfSelf(singleton, this);
    if (!singleton) NetRole::clientOnly = nullptr;
}

void ObstacleNetworkManager::OnServerConnect(ConnectionId conn) {
    TransportLog::Tally("connections opened", "", LogLevel::Info, Format("New Connection: {0}", ConnectionAddress(conn)));
}

void ObstacleNetworkManager::OnServerAddPlayer(ConnectionId conn) {
    NetworkManager::OnServerAddPlayer(conn);
    GameObject* player = PlayerOf(conn);
    auto* resolver = player ? player->GetComponent<PlayerNetworkResolver>() : nullptr;
    // Only a connection that got a player is counted and named.
    if (!resolver) return;
    TransportLog::Tally("players registered", "", LogLevel::Info,
                        Format("<color=cyan>[Chat]</color> register player {0}, ID: {1}", resolver->UserName(), resolver->netId()));
    ++_currentPlayersCount;
    ServerPlayerCountChanged.Invoke(_currentPlayersCount);
    TransportLog::Tally("players joined", "", LogLevel::Info, Format("[Connect]: New players count = {0}", _currentPlayersCount));
    Chat::connNames[resolver->netId()] = resolver->UserName();
}

void ObstacleNetworkManager::OnServerDisconnect(ConnectionId conn) {
    GameObject* player = PlayerOf(conn);
    auto* resolver = player ? player->GetComponent<PlayerNetworkResolver>() : nullptr;
    const bool hadPlayer = resolver && resolver->netId() != 0;
    if (hadPlayer) Chat::connNames.erase(resolver->netId());
    NetworkManager::OnServerDisconnect(conn);
    if (!hadPlayer) return;
    _currentPlayersCount = std::max(_currentPlayersCount - 1, 0);
    ServerPlayerCountChanged.Invoke(_currentPlayersCount);
    TransportLog::Tally("players left", "", LogLevel::Info, Format("[Disconnect]: New players count = {0}", _currentPlayersCount));
}

}  // namespace brisko
