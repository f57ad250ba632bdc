/*
 * Makes the server directory and connection menu components known to the component registry, so
 * that scene documents can create them and reach the bound methods by name. It has to run before a
 * scene that names these types is loaded.
 */
#include "game/network/ConnectionMenuTypes.h"

#include "engine/core/Registry.h"
#include "game/network/ConnectOrRefresh.h"
#include "game/network/ConnectionScreen.h"
#include "game/network/MenuConnectionToServer.h"
#include "game/network/RefreshServerListView.h"
#include "game/network/ServerConnectButton.h"
#include "game/network/TestButtonSpawner.h"
#include "game/network/server/ConnectionSovler.h"

namespace brisko {

void RegisterConnectionMenuTypes() {
    auto& r = ComponentRegistry::Get();
    // The strings are the names that scenes refer to, so their spelling is part of the scene
    // format: changing one here breaks the scenes that use it, even if the class is renamed to
    // match.
    r.Register<ConnectionSovler>("ConnectionSovler")
        .Method("RefreshgameServerList", &ConnectionSovler::RefreshgameServerList)
        .Method("ParseData", &ConnectionSovler::ParseData);
    using M = MenuConnectionToServer;
    // PlayNetworkGame is bound twice under one name, once without arguments and once with a
    // GameServerData. A bare member pointer would be ambiguous, so each cast selects one form.
    r.Register<M>("MenuConnectionToServer")
        .Method("PlayNetworkGame", static_cast<void (M::*)()>(&M::PlayNetworkGame))
        .Method("PlayNetworkGame", static_cast<void (M::*)(GameServerData)>(&M::PlayNetworkGame))
        .Method("PlayOfflineGame", &M::PlayOfflineGame)
        .Method("CancelConnection", &M::CancelConnection)
        .Method("ApplyExternalList", &M::ApplyExternalList);
    r.Register<ConnectOrRefresh>("ConnectOrRefresh")
        .Method("Refresh", &ConnectOrRefresh::Refresh)
        .Method("Connect", &ConnectOrRefresh::Connect)
        .Method("TryConnectToServer", &ConnectOrRefresh::TryConnectToServer);
    r.Register<ServerConnectButton>("ServerConnectButton")
        .Method("Init", &ServerConnectButton::Init)
        .Method("Connect", &ServerConnectButton::Connect)
        .Method("Refreshstate", &ServerConnectButton::Refreshstate);
    r.Register<RefreshServerListView>("RefreshServerListView")
        .Method("RefreshServers", &RefreshServerListView::RefreshServers);
    r.Register<TestButtonSpawner>("TestButtonSpawner").Method("RefreshServerList", &TestButtonSpawner::RefreshServerList);
    using S = ConnectionScreen;
    // Show is overloaded as well, without arguments and with a status number; both forms share the
    // name, and the casts tell them apart.
    r.Register<S>("ConnectionScreen")
        .Method("Collect", &S::Collect)
        .Method("ResetViews", &S::ResetViews)
        .Method("Show", static_cast<void (S::*)()>(&S::Show))
        .Method("Show", static_cast<void (S::*)(int)>(&S::Show));
    r.Register<ConnectionStatusView>("ConnectionStatusView")
        .Method("ResetView", &ConnectionStatusView::ResetView)
        .Method("Show", &ConnectionStatusView::Show);
}

}  // namespace brisko
