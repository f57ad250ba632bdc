/*
 * Prefers the published game manager, then searches the world for another, passing over objects
 * that are already being destroyed.
 */
#include "game/network/MenuNetwork.h"

#include "game/network/ObstacleNetworkManager.h"

namespace brisko {

NetworkManager* FindNetworkManager(World& world) {
    if (ObstacleNetworkManager* m = ObstacleNetworkManager::singleton.get()) return m;
    for (NetworkManager* m : world.FindObjectsOfType<NetworkManager>(true))
        if (!m->gameObject().IsDestroying()) return m;
    return nullptr;
}

}  // namespace brisko
