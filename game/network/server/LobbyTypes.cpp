/*
 * Enters the lobby components in the shared registry under fixed names, so a renamed class has to
 * keep its string for existing scenes to find it.
 */
#include "game/network/server/LobbyTypes.h"

#include "engine/core/Registry.h"
#include "game/network/server/BriskosLobbyServer.h"
#include "game/network/server/ServerConfiguration.h"
#include "game/network/server/ServerDisabler.h"

namespace brisko {

void RegisterLobbyTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<BriskosLobbyServer>("BriskosLobbyServer");
    // The chained calls also make these two ServerConfiguration methods reachable by name.
    r.Register<ServerConfiguration>("ServerConfiguration")
        .Method("RunServer", &ServerConfiguration::RunServer)
        .Method("SendPlayerCountChanged", &ServerConfiguration::SendPlayerCountChanged);
    r.Register<ServerDisabler>("ServerDisabler");
}

}  // namespace brisko
