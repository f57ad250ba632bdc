/*
 * Fills the component registry with the multiplayer types, each under a string name, some with
 * methods that can be reached by name as well. The strings are independent of the C++ names, so
 * renaming a class or method leaves the registered name as it was.
 */
#include "game/network/NetworkTypes.h"

#include "engine/core/Registry.h"
#include "engine/net/NetworkManager.h"
#include "game/network/AnimationSyncTypes.h"
#include "game/network/Chat.h"
#include "game/network/ChatOnHead.h"
#include "game/network/ClientConfiguration.h"
#include "game/network/JumperAudio.h"
#include "game/network/ObstacleNetworkManager.h"
#include "game/network/PlayerNameToPref.h"
#include "game/network/PlayerNetworkResolver.h"

namespace brisko {

void RegisterNetworkGameTypes() {
    RegisterNetTypes();
    auto& r = ComponentRegistry::Get();
    r.Register<ObstacleNetworkManager>("ObstacleNetworkManager");
    // Changing one of these strings breaks whatever refers to the method by it, and the compiler
    // cannot notice.
    r.Register<PlayerNetworkResolver>("PlayerNetworkResolver")
        .Method("OnMove", &PlayerNetworkResolver::OnMove)
        .Method("OnDied", &PlayerNetworkResolver::OnDied)
        .Method("OnLocalplayerChangeMoveState", &PlayerNetworkResolver::OnLocalplayerChangeMoveState)
        .Method("GetUserSkin", &PlayerNetworkResolver::GetUserSkin)
        .Method("TryGetSave", &PlayerNetworkResolver::TryGetSave);
    r.Register<PlayerBehaviour>("PlayerBehaviour");
    r.Register<Chat>("Chat").Method("UpdateUsersCount", &Chat::UpdateUsersCount);
    r.Register<ChatOnHead>("ChatOnHead");
    r.Register<ClientConfiguration>("ClientConfiguration");
    r.Register<LeaveButtonControl>("LeaveButtonControl").Method("LeaveStage", &LeaveButtonControl::LeaveStage);
    r.Register<OnlinePlayersView>("OnlinePlayersView").Method("UpdatePlayersView", &OnlinePlayersView::UpdatePlayersView);
    r.Register<JumperAudio>("JumperAudio");
    r.Register<PlayerNameToPref>("PlayerNameToPref")
        .Method("SetNewName", &PlayerNameToPref::SetNewName)
        .Method("Load", &PlayerNameToPref::Load);
    // No method is bound here: the component begins its work from its own Start.
    r.Register<NameManager>("NameManager");
    r.Register<Renamer>("Renamer").Method("Rename", &Renamer::Rename);
    // The animation components have their own function, called here so that one call registers
    // both groups.
    RegisterAnimationSyncTypes();
}

}  // namespace brisko
