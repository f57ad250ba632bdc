// One server of the list: its name in the player's language and how full it is; a press
// picks it for the connect button.
#pragma once

#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Widgets.h"
#include "game/network/server/GameServerData.h"

namespace brisko {

class ServerConnectButton : public Component {
public:
    void Init(GameServerData gmsrv);
    void Connect();
    void Refreshstate();

    const GameServerData& server() const { return _server; }
    const std::string& serverName() const { return _serverName; }
    int countCur() const { return _countCur; }
    /// The fullness text shown ("players/capacity", or empty).
    std::string fullnessText() const { return _serverFullnessText ? _serverFullnessText->text : std::string(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    std::string _serverNameEn = "Server 1";
    std::string _serverNameRu = "Сервер 1";
    std::string _serverName = "Сервер 1";
    Ref<Text> _serverNameText;
    Ref<Text> _serverFullnessText;
    int _count = 300;
    int _countCur = 3;
    GameServerData _server;
};

}  // namespace brisko
