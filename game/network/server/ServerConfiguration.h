// Starts the dedicated server and reports its player count to an HTTP endpoint by filling
// the count into a link.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "game/network/server/ServerConfigItem.h"

namespace brisko {

class NetworkManager;

class ServerConfiguration : public Component {
public:
    static constexpr const char* userTemplate = "[users]";

    std::string configfile = "server.cfg";
    Ref<NetworkManager> networkManager;
    ServerConfigItem serverConfigItem;
    /// The report link; every "[users]" in it stands for the count.
    std::string ApiLink;

    void RunServer();
    /// Listener of the network manager's player-count changes.
    void SendPlayerCountChanged(int playercount);

    /// The link with every "[users]" replaced by the count.
    static std::string FillCount(const std::string& link, int playercount);
    /// The link as it may be logged: a query (which may hold a secret) is cut off.
    static std::string ForLog(const std::string& link);

    void Fields(FieldVisitor& v) override;

private:
    Routine Report(std::string link);
};

}  // namespace brisko
