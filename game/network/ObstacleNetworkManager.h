// The game's network manager: on the server it counts the players, announces the count,
// and keeps the chat's name registry in step with the players.
#pragma once

#include "engine/net/NetworkManager.h"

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

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int _currentPlayersCount = 0;
};

}  // namespace brisko
