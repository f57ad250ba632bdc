/*
 * Splits an online scene between clients and dedicated servers, and serves its leave button and
 * player counter. The client part is switched on when a client starts, and destroyed when a server
 * starts without a client beside it.
 */
#include "game/network/ClientConfiguration.h"

#include "engine/ui/Widgets.h"
#include "engine/net/NetworkManager.h"
#include "game/network/Chat.h"

namespace brisko {

void ClientConfiguration::Fields(FieldVisitor& v) {
    // The base class adds its own fields first; without this call they would not be visited.
    NetworkBehaviour::Fields(v);
    v("clientTarget", clientTarget);
}

void ClientConfiguration::OnStartClient() {
    if (GameObject* target = clientTarget.get()) target->SetActive(true);
}

void ClientConfiguration::OnStartServer() {
    if (isClient()) return;
    if (NetworkManager* m = manager(); m && m->isClient()) return;  // a host shows it
    if (GameObject* target = clientTarget.get()) world().Destroy(target);
}

void LeaveButtonControl::LeaveStage() {
    // The connection ends before the scene changes, so the server sees the player leave.
    if (NetworkManager* m = world().FindObjectOfType<NetworkManager>()) m->StopClient();
    if (_leaveOrLoad) world().sceneManager().LoadScene(0);
}

void OnlinePlayersView::Fields(FieldVisitor& v) { v("count_text", count_text); }

void OnlinePlayersView::Start() {
    Chat* chat = Chat::Instance.get();
    if (!chat) return;
    chat->ChatUsersChanged.AddListener(this, [this](int n) { UpdatePlayersView(n); });
    // The event brings later changes only, so the present count is shown here. The chat must
    // already be live at this point, as the subscription is not tried again.
    UpdatePlayersView(chat->CurrentPlayers());
}

void OnlinePlayersView::UpdatePlayersView(int players) {
    if (Text* t = count_text.get()) t->SetText(std::to_string(players));
}

}  // namespace brisko
