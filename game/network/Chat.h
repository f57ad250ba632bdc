// The chat's networked object (one per game scene): the server's name registry of the
// players, the local player's identity, and the player count that clients show.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/net/NetworkBehaviour.h"

namespace brisko {

class Chat : public NetworkBehaviour {
public:
    Chat();

    static inline Ref<Chat> Instance;
    /// The local player's name and network identity number.
    static inline std::string localPlayerName;
    static inline uint32_t playerNetID = 0;
    /// Server side: network identity number of a player object -> that player's name.
    static inline std::map<uint32_t, std::string> connNames;
    static void RegisterLocalPlayer(uint32_t netID, const std::string& name);

    /// Raised on clients with the new player count.
    Event<int> ChatUsersChanged;
    SyncVar<int> playercount{this, 0, &Chat::PlayersCounthangedHook};
    int CurrentPlayers() const { return playercount; }
    void UpdateUsersCount(int newCount) { playercount = newCount; }
    const std::string& UserName() const { return localPlayerName; }

    void OnStartServer() override;

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void PlayersCounthangedHook(const int& oldCount, const int& newCount);
};

}  // namespace brisko
