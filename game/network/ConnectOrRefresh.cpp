/*
 * Holds the picked server between the choice in the list and the press of the connect button.
 * Connect stores the record and shows the button; the press raises CallConnectToServer with that
 * same record, while Refresh brings back the refresh button.
 */
#include "game/network/ConnectOrRefresh.h"

namespace brisko {

void ConnectOrRefresh::Fields(FieldVisitor& v) {
    v("CallConnectToServer", CallConnectToServer);
    v("_refreshButton", _refreshButton);
    v("_connectButton", _connectButton);
    v("_cantConnectButton", _cantConnectButton);
}

void ConnectOrRefresh::Awake() { PublishNewest(Instance, this); }
void ConnectOrRefresh::OnDestroy() { ClearIfSelf(Instance, this); }

void ConnectOrRefresh::Start() {
    if (_connectButton) {
        if (auto* button = _connectButton->GetComponent<Button>())
            button->onClick.AddListener(this, [this] { TryConnectToServer(); });
    }
}

void ConnectOrRefresh::Refresh() {
    // The stored server is left as it was; only the buttons change.
    if (_refreshButton) _refreshButton->SetActive(true);
    if (_connectButton) _connectButton->SetActive(false);
    if (_cantConnectButton) _cantConnectButton->SetActive(false);
}

void ConnectOrRefresh::Connect(GameServerData _server) {
    _lastServer = std::move(_server);
    if (_refreshButton) _refreshButton->SetActive(false);
    if (_connectButton) _connectButton->SetActive(true);
    if (_cantConnectButton) _cantConnectButton->SetActive(false);
}

// Needs an earlier Connect: before the first one, listeners would receive a default-built record.
void ConnectOrRefresh::TryConnectToServer() { CallConnectToServer.Invoke(_lastServer); }

}  // namespace brisko
