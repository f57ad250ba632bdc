// The menu's way onto a game server: the directory's servers one after the other until
// one answers (or one picked server), a waiting panel with a seconds counter, an error
// panel when every attempt failed, and the offline game.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"
#include "engine/ui/Widgets.h"
#include "game/network/server/GameServerData.h"

namespace brisko {

class MenuConnectionToServer : public Component {
public:
    // Scene settings.
    Ref<Text> infoText;
    Ref<Button> cancelButton;
    Ref<GameObject> ConnectionPanel;
    Ref<GameObject> ErrorConnectPanel;
    /// Build index of the offline course.
    int offlineScene = 2;

    void PlayNetworkGame();
    void PlayNetworkGame(GameServerData prefferserver);
    void PlayOfflineGame();
    void CancelConnection();
    void OnClientErrorConnect(TransportError error, const std::string& arg2);
    void ApplyExternalList(std::vector<GameServerData> newlist);
    /// Servers left to try and the run may move on to them.
    bool HasAttempt() const { return !serverData.empty() && canselectserver; }

    // Read by tests and the state dump.
    const std::deque<GameServerData>& queued() const { return serverData; }
    int seconds() const { return totalSeconds; }
    bool canSelectServer() const { return canselectserver; }
    const std::string& connectionMessage() const { return connmessage; }
    NetworkManager* manager() const { return transport.get(); }
    bool isWaitingShown() const { return ConnectionPanel && ConnectionPanel->activeInHierarchy(); }
    bool isErrorShown() const { return ErrorConnectPanel && ErrorConnectPanel->activeInHierarchy(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Connect(const GameServerData* server);
    Routine CountSeconds();
    void RestoreLogger();

    Ref<NetworkManager> transport;
    std::string connmessage;
    std::deque<GameServerData> serverData;
    int totalSeconds = 0;
    bool canselectserver = true;
    ListenerId _errorListener = 0;
    bool _silenced = false;
};

}  // namespace brisko
