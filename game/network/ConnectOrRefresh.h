// Remembers the server picked in the list and switches the menu between its refresh and
// connect buttons.
#pragma once

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/network/server/GameServerData.h"

namespace brisko {

class ConnectOrRefresh : public Component {
public:
    static inline Ref<ConnectOrRefresh> Instance;

    /// Raised with the picked server when its connect button is pressed.
    Event<GameServerData> CallConnectToServer;

    void Refresh();
    void Connect(GameServerData _server);
    void TryConnectToServer();
    const GameServerData& lastServer() const { return _lastServer; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Ref<GameObject> _refreshButton;
    Ref<GameObject> _connectButton;
    Ref<GameObject> _cantConnectButton;
    GameServerData _lastServer;
};

}  // namespace brisko
