/*
 * Connects the client to one server at a time: Connect starts the client and a routine that polls
 * it each second. A failure, seen by the poll or raised by the manager's error event, goes to
 * OnClientErrorConnect, which takes the next queued server or shows the error panel. The transport
 * log is silenced from the first attempt until a final failure, a cancel or this component's end
 * puts it back.
 */
#include "game/network/MenuConnectionToServer.h"

#include <memory>

#include "game/network/MenuNetwork.h"
#include "game/network/SilentLogger.h"
#include "game/network/server/ConnectionSovler.h"
#include "game/ui/LocalizationStrings.h"
#include "game/ui/TextLocalizer.h"

namespace brisko {

void MenuConnectionToServer::Fields(FieldVisitor& v) {
    v("infoText", infoText);
    v("cancelButton", cancelButton);
    v("ConnectionPanel", ConnectionPanel);
    v("ErrorConnectPanel", ErrorConnectPanel);
    v("offlineScene", offlineScene);
}

void MenuConnectionToServer::Start() {
    if (cancelButton) cancelButton->onClick.AddListener(this, [this] { CancelConnection(); });
    if (NetworkManager* manager = FindNetworkManager(world())) {
        transport = Ref<NetworkManager>(manager);
        // The id is kept so that OnDestroy can take the listener off a manager that outlives this
        // menu.
        _errorListener = manager->clientError.AddListener(
            this, [this](TransportError e, std::string text) { OnClientErrorConnect(e, text); });
    } else {
        Log::Warning("The connection menu found no network manager");
    }
    if (infoText) {
        if (auto* localizer = infoText->GetComponent<TextLocalizer>()) {
            if (const std::string* s = LocalizationStrings::Strings().Find(localizer->Key())) connmessage = *s;
        }
    }
    // A list that came before this menu started is used at once; otherwise the solver's event
    // fills the queue later.
    auto& shared = ConnectionSovler::SharedGameServers;
    if (shared && !shared->empty()) {
        ApplyExternalList(*shared);
    } else if (transport) {
        if (auto* solver = transport->GetComponent<ConnectionSovler>())
            solver->OnReceiveListFromServer.AddListener(
                this, [this](std::vector<GameServerData> list) { ApplyExternalList(std::move(list)); });
    }
}

void MenuConnectionToServer::OnDestroy() {
    if (NetworkManager* manager = transport.get()) manager->clientError.RemoveListener(_errorListener);
    StopAllRoutines();
    RestoreLogger();
}

void MenuConnectionToServer::ApplyExternalList(std::vector<GameServerData> newlist) {
    // Replaces the queue: untried servers of the older list are dropped.
    serverData = std::deque<GameServerData>(newlist.begin(), newlist.end());
}

void MenuConnectionToServer::PlayNetworkGame() {
    canselectserver = true;
    if (!serverData.empty()) {
        // Taken out only when it is really tried.
        if (transport && (transport->IsClientConnected() || transport->IsClientConnecting())) return;
        GameServerData next = serverData.front();
        serverData.pop_front();
        Connect(&next);
    } else {
        // With nothing queued, the manager's present address and port are used.
        Connect(nullptr);
    }
}

void MenuConnectionToServer::PlayNetworkGame(GameServerData prefferserver) {
    // A picked server is tried alone: with this flag false HasAttempt fails, so an error ends the
    // run even while other servers are queued.
    canselectserver = false;
    StopAllRoutines();
    Connect(&prefferserver);
}

void MenuConnectionToServer::Connect(const GameServerData* server) {
    NetworkManager* manager = transport.get();
    if (!manager) {
        Log::Warning("No network manager to connect with");
        return;
    }
    if (manager->IsClientConnected() || manager->IsClientConnecting()) return;
    TransportLog::SetLogger(std::make_shared<SilentLogger>());
    _silenced = true;
    if (infoText) infoText->SetText(connmessage);
    if (ConnectionPanel) ConnectionPanel->SetActive(true);
    if (server) {
        manager->networkAddress = server->Address;
        if (!server->Port.empty()) manager->port = server->GetPort();
    }
    manager->StartClient();
    // Must follow StartClient: the routine's first check takes a client that is not connecting for
    // a failure.
    StartRoutine(CountSeconds());
}

Routine MenuConnectionToServer::CountSeconds() {
    for (;;) {
        NetworkManager* manager = transport.get();
        if (!manager || !manager->IsClientConnecting()) {
            // Connected: the server moves this client on to its game; nothing failed.
            if (manager && manager->IsClientConnected()) co_return;
            OnClientErrorConnect(TransportError::ConnectFailed, "no longer connecting");
            co_return;
        }
        co_await Wait::Seconds(1.0f);
        // The count runs on across queued servers, since only a final failure or a cancel resets
        // it: after 3 seconds on one server the next one starts at 4.
        ++totalSeconds;
        if (infoText) infoText->SetText(Format("{0}.. {1}", connmessage, totalSeconds));
    }
}

void MenuConnectionToServer::OnClientErrorConnect(TransportError, const std::string&) {
    // Ends the poll of the failed attempt, which would otherwise go on beside the next one's.
    StopAllRoutines();
    if (HasAttempt()) {
        PlayNetworkGame();
        return;
    }
    totalSeconds = 0;
    if (ConnectionPanel) ConnectionPanel->SetActive(false);
    if (ErrorConnectPanel) ErrorConnectPanel->SetActive(true);
    RestoreLogger();
}

void MenuConnectionToServer::CancelConnection() {
    // Stopped before StopClient, so that the poll cannot take the cancelled client for a failed
    // one and try another server.
    StopAllRoutines();
    totalSeconds = 0;
    if (ConnectionPanel) ConnectionPanel->SetActive(false);
    if (NetworkManager* manager = transport.get()) manager->StopClient();
    RestoreLogger();
}

void MenuConnectionToServer::PlayOfflineGame() { world().sceneManager().LoadScene(offlineScene); }

void MenuConnectionToServer::RestoreLogger() {
    // A logger that this menu did not silence is left alone.
    if (!_silenced) return;
    TransportLog::SetLogger(nullptr);
    _silenced = false;
}

}  // namespace brisko
