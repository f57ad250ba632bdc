/*
 * Keeps the synced player count in step with the network manager: the server writes the value, and
 * the change hook passes the new number to listeners on clients.
 */
#include "game/network/Chat.h"

#include "engine/core/Singleton.h"
#include "game/network/ObstacleNetworkManager.h"

namespace brisko {

Chat::Chat() {
    // A count is never negative, nor more than a server could hold.
    playercount.SetValidator([](const int& n) { return n >= 0 && n <= 1000000; });
}

void Chat::RegisterLocalPlayer(uint32_t netID, const std::string& name) {
    playerNetID = netID;
    localPlayerName = name;
}

void Chat::Awake() { PublishNewest(Instance, this); }

void Chat::OnDestroy() { ClearIfSelf(Instance, this); }

void Chat::OnStartServer() {
    // The map is static and outlives this object, so names from an earlier server run are dropped
    // first.
    connNames.clear();
    if (auto* m = ObstacleNetworkManager::singleton.get()) {
        // The listener reports later changes only, so the present count is copied once here.
        playercount = m->CurrentPlayersCount();
        m->ServerPlayerCountChanged.AddListener(this, [this](int n) { UpdateUsersCount(n); });
    }
}

void Chat::PlayersCounthangedHook(const int&, const int& newCount) {
    if (isClient()) ChatUsersChanged.Invoke(newCount);
}

}  // namespace brisko
