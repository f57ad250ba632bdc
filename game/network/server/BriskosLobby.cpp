/*
 * Reads the server list from the lobby service and starts the client towards a chosen server. A
 * refresh signs in, queries the lobbies, turns them into server records, keeps them and then tells
 * the listeners. Connecting sets port and address on the network manager before the client starts.
 */
#include "game/network/server/BriskosLobby.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Singleton.h"
#include "engine/net/NetworkManager.h"
#include "game/network/server/LobbySignIn.h"

namespace brisko {

Ref<BriskosLobby> BriskosLobby::Instance;

void BriskosLobby::Fields(FieldVisitor& v) {
    v("serviceUrl", serviceUrl);
    v("projectId", projectId);
    v("networkManager", networkManager);
}

void BriskosLobby::Awake() {
    PublishNewest(Instance, this);
    if (!serviceUrl.empty()) {
        // Starting from the current settings keeps whatever the scene does not override. A project
        // id is applied only together with a URL.
        LobbyServiceSettings settings = LobbyServiceClient::Get().settings();
        settings.url = serviceUrl;
        if (!projectId.empty()) settings.projectId = projectId;
        LobbyServiceClient::Get().Configure(settings);
    }
}

void BriskosLobby::OnDestroy() { ClearIfSelf(Instance, this); }

void BriskosLobby::RefreshLobbyListAsync() { StartRoutine(RefreshLobbyList()); }

Routine BriskosLobby::RefreshLobbyList() {
    if (!LobbyServiceClient::Get().Initialized()) {
        Log::Error("The lobby service address is not set");
        OnAuthenticationFailed.Invoke();
        co_return;
    }
    LobbyResult<LobbyPlayer> player;
    co_await SignInLobbyPlayer(player);
    // A missing address or a failed sign-in raises OnAuthenticationFailed; a failed query is only
    // logged.
    if (!player.ok) {
        Log::Error("{0}", player.error);
        OnAuthenticationFailed.Invoke();
        co_return;
    }
    LobbyResult<std::vector<LobbyRecord>> query;
    co_await LobbyServiceClient::Get().QueryLobbies(10, query);
    if (!query.ok) {
        Log::Error("{0}", query.error);
        co_return;
    }
    // An empty answer raises no event and leaves Lobbies as it was.
    if (query.value.empty()) co_return;

    nlohmann::ordered_json shown = nlohmann::ordered_json::array();
    for (const auto& lobby : query.value) shown.push_back(lobby.ToJson());
    // The replace handler swaps invalid UTF-8 for a substitute character; the default handler
    // would throw on a lobby name with broken bytes.
    Log::Info("Found lobbies:\n{0}", shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

    std::vector<GameServerData> list;
    for (const auto& lobby : query.value) {
        GameServerData d;
        d.Name = lobby.Name;
        d.Id = lobby.Id;
        // The keys must match those BriskosLobbyServer publishes. A missing player count becomes
        // "-1", which ServerConnectButton shows as an empty fullness.
        d.Address = lobby.Item("Address", "--");
        d.Players = lobby.Item("Players", "-1");
        d.Port = lobby.Item("Port", "");  // a server off the default port is still reachable
        list.push_back(std::move(d));
    }
    // Stored before the event, so listeners that read Lobbies already see the new list.
    Lobbies = list;
    OnListLobbiesLoaded.Invoke(list);
}

NetworkManager* BriskosLobby::Manager() const {
    if (networkManager) return networkManager.get();
    auto all = world().FindObjectsOfType<NetworkManager>();
    return all.empty() ? nullptr : all.front();
}

void BriskosLobby::ConnectToServer(const std::string& id, const std::string& address) {
    Log::Info("Start Connect to server {0}. Id is {1}", address, id);
    NetworkManager* manager = Manager();
    if (!manager) {
        Log::Error("No network manager to connect with");
        return;
    }
    manager->networkAddress = address;
    manager->StartClient();
}

void BriskosLobby::ConnectToServer(const GameServerData& server) {
    // The port has to be set first, as the other overload starts the client at once.
    if (NetworkManager* manager = Manager()) manager->port = server.GetPort();
    ConnectToServer(server.Id, server.Address);
}

}  // namespace brisko
