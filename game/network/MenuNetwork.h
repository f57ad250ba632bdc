// How the menu reaches the network manager: the one object that carries it (it is kept
// across scene loads, so it may come from an earlier scene).
#pragma once

#include "engine/core/Engine.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

/// The world's network manager, or null when there is none.
NetworkManager* FindNetworkManager(World& world);

}  // namespace brisko
