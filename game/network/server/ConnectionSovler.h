// Fetches the server directory from the first address that answers with a valid list and
// hands the list to the menus; with no answer the list is the default server alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "game/network/server/GameServerData.h"

namespace brisko {

class ConnectionSovler : public Component {
public:
    static inline const std::string LAST_SERVER = "cs_last_server";
    static inline const std::string NAME_SERVER_NODE = "servers";
    /// Seconds one directory address gets before the next one is asked.
    static constexpr double kRequestTimeout = 10.0;

    /// The last list made ready, for the menus of any scene; empty until the first one.
    static inline std::optional<std::vector<GameServerData>> SharedGameServers;
    /// Directory addresses given on the command line; when set they replace DataServers.
    static inline std::vector<std::string> directoryOverride;
    /// Back to a fresh process (tests run many in one).
    static void ResetProcessState();

    Event<> BeginSearchServers;
    Event<int> OnSendRequiesToServer;
    Event<std::vector<GameServerData>> OnReceiveListFromServer;

    std::vector<std::string> DataServers;
    std::vector<GameServerData> GameServers;
    GameServerData DefauilConfig;

    const std::string& NetServersListRaw() const { return _netServersList; }
    /// Stores the document and writes it under LAST_SERVER, saved at once.
    void SetNetServersListRaw(const std::string& value);

    /// Cancels a fetch still running and starts a new one.
    void RefreshgameServerList();
    /// Makes the document the current list; false (nothing changed) when it is not a
    /// valid list of server records.
    bool ParseData(const std::string& netServersList);
    /// A directory document: a valid list whose every port is empty or a port number.
    static bool ParseDirectory(const std::string& text, std::vector<GameServerData>& out, std::string& error);

    /// True once a directory answered the current fetch.
    bool isConfigured() const { return _configured; }
    bool isFetching() const { return _fetch.IsRunning(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;

private:
    Routine Fetch();
    void Publish(std::vector<GameServerData> list);

    std::string _netServersList;
    bool _configured = false;
    RoutineHandle _fetch;
};

/// The server record as a scene field, with the directory document's members.
template <>
struct FieldCodec<GameServerData> {
    static void Read(const nlohmann::json& j, GameServerData& v, FieldVisitor&);
    static nlohmann::json Write(const GameServerData& v, FieldVisitor&);
};

}  // namespace brisko
