// The game's network manager: on the server it counts the players, announces the count,
// and keeps the chat's name registry in step with the players. On a client it tells the
// player when the link to the server is lost and while it tries to get back.
#pragma once

#include "engine/net/NetworkManager.h"
#include "game/network/ConnectionNotice.h"

namespace brisko {

class ObstacleNetworkManager : public NetworkManager {
public:
    static inline Ref<ObstacleNetworkManager> singleton;
    /// The online course every client is switched to.
    static inline const std::string kOnlineScene = "BriskoLevelObstacleCourseNetwork";

    int CurrentPlayersCount() const { return _currentPlayersCount; }
    void SetCurrentPlayersCount(int count) { _currentPlayersCount = count; }
    /// Raised with the new count after each change.
    Event<int> ServerPlayerCountChanged;

    void OnServerConnect(ConnectionId conn) override;
    void OnServerAddPlayer(ConnectionId conn) override;
    void OnServerDisconnect(ConnectionId conn) override;
    void OnStartClient() override;
    void OnClientConnect() override;
    void OnClientError(TransportError error, const std::string& text) override;
    /// The line about the link shown now (empty: none).
    const std::string& connectionNotice() const { return _notice.shown(); }
    /// Seconds the line about a lost server stays in the menu.
    static constexpr double kGaveUpSeconds = 10;

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    int _currentPlayersCount = 0;
    ConnectionNotice _notice;
    bool _reachedServer = false;  // since the client started: a loss ends a game, not a try
    std::string _gaveUp;
    double _gaveUpUntil = 0;
    bool _backToCheckpoint = false;  // back after a lost link: the new player goes on from there
};

}  // namespace brisko
