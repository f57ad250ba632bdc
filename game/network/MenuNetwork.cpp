#include "game/network/MenuNetwork.h"

namespace brisko {

NetworkManager* FindNetworkManager(World& world) {
    auto all = world.FindObjectsOfType<NetworkManager>(true);
    return all.empty() ? nullptr : all.front();
}

}  // namespace brisko
