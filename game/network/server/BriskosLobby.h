// The client's view of the lobby service: lists the registered servers as server records
// and connects to one of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "game/network/server/GameServerData.h"

namespace brisko {

class NetworkManager;

class BriskosLobby : public Component {
public:
    static Ref<BriskosLobby> Instance;

    // Scene settings: where the lobby service is. Empty keeps what the process set up.
    std::string serviceUrl;
    std::string projectId;
    Ref<NetworkManager> networkManager;  // when unset, the scene's first network manager

    Event<> OnAuthenticationFailed;
    Event<std::vector<GameServerData>> OnListLobbiesLoaded;
    std::optional<std::vector<GameServerData>> Lobbies;
    bool HasLobbies() const { return Lobbies && !Lobbies->empty(); }

    void RefreshLobbyListAsync();
    void ConnectToServer(const std::string& id, const std::string& address);
    /// Connects to a listed server on its own port (the default port when it has none).
    void ConnectToServer(const GameServerData& server);

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    Routine RefreshLobbyList();
    NetworkManager* Manager() const;
};

}  // namespace brisko
