/*
 * Fills the list view with one button per server. On enabling, it first draws the shared list if
 * that has entries, then listens to the solver for new ones until it is disabled. Each list
 * received replaces the buttons of the one before.
 */
#include "game/network/TestButtonSpawner.h"

#include "engine/ui/Widgets.h"
#include "game/network/MenuNetwork.h"
#include "game/network/ServerConnectButton.h"

namespace brisko {

void TestButtonSpawner::Fields(FieldVisitor& v) {
    v("conten", conten);
    v("serverButton", serverButton);
    v("csolver", csolver);
    v("spacing", spacing);
}

void TestButtonSpawner::OnEnable() {
    Log::Info("on enable called");
    auto& shared = ConnectionSovler::SharedGameServers;
    if (shared && !shared->empty()) RefreshServerList(*shared);
    // A solver set in the scene wins; otherwise it is looked up on the network manager and kept.
    if (!csolver) {
        if (NetworkManager* manager = FindNetworkManager(world()))
            csolver = Ref<ConnectionSovler>(manager->GetComponent<ConnectionSovler>());
    }
    if (ConnectionSovler* solver = csolver.get()) {
        // The id is kept because OnDisable needs it to unsubscribe; without that, every enabling
        // would add another listener.
        _listener = solver->OnReceiveListFromServer.AddListener(
            this, [this](std::vector<GameServerData> list) { RefreshServerList(std::move(list)); });
        Log::Info("Refresh list subscribed");
    }
}

void TestButtonSpawner::OnDisable() {
    if (ConnectionSovler* solver = csolver.get()) {
        solver->OnReceiveListFromServer.RemoveListener(_listener);
        Log::Info("Refresh list UNsubscribed");
    }
}

void TestButtonSpawner::RefreshServerList(std::vector<GameServerData> servers) {
    Log::Info("RefreshServerList receive");
    Transform* parent = conten.get();
    if (!parent) return;
    for (size_t i = parent->childCount(); i-- > 0;) world().Destroy(&parent->GetChild(i)->gameObject());
    // The old buttons go at the end of the frame, so each new one is placed by its index.
    for (size_t i = 0; i < servers.size(); ++i) {
        GameObject* go = world().Instantiate(serverButton, parent);
        if (!go) continue;
        // At a spacing of 110 the buttons sit at 0, -110, -220 and so on.
        if (auto* rect = go->GetComponent<RectTransform>()) rect->anchoredPosition.y = -spacing * static_cast<float>(i);
        if (auto* button = go->GetComponent<ServerConnectButton>()) button->Init(servers[i]);
    }
}

}  // namespace brisko
