// The lobby service as game code sees it: anonymous sign-in, then lobby calls that carry
// the sign-in's token. Every call is an HTTP request on the current world's client; the
// routines below are awaited from a component's routine and resume on the main thread.
//
//   LobbyResult<LobbyRecord> created;
//   co_await LobbyServiceClient::Get().CreateLobby(request, created);
//   if (!created.ok) Log::Info(created.error);
//
// The service address, the project id and the time limit are settings (Configure), never
// built in. The signed-in player lasts for the process, as the platform's sign-in does.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Routine.h"
#include "engine/http/HttpRequest.h"

namespace brisko {

enum class LobbyDataVisibility { Public, Member, Private };

struct LobbyDataObject {
    std::string Value;
    LobbyDataVisibility Visibility = LobbyDataVisibility::Public;
    std::string Index;  // "" or S1..S5 (text), N1..N5 (number)

    bool operator==(const LobbyDataObject&) const = default;
};
using LobbyDataMap = std::map<std::string, LobbyDataObject>;

/// The lobby player record: the signed-in player and its data items.
struct LobbyPlayer {
    std::string Id;
    LobbyDataMap Data;
};

/// A lobby as the service returned it (items the caller may not see are absent).
struct LobbyRecord {
    std::string Id;
    std::string Name;
    std::string HostId;
    int MaxPlayers = 0;
    bool IsPrivate = false;
    LobbyDataMap Data;
    std::vector<LobbyPlayer> Players;

    nlohmann::ordered_json ToJson() const;
    static std::optional<LobbyRecord> FromJson(const nlohmann::json& j, std::string* error);
    /// The item's value, or fallback when the lobby has no such item.
    std::string Item(const std::string& key, const std::string& fallback) const;
};

template <class T>
struct LobbyResult {
    bool ok = false;
    T value{};
    std::string error;
};

struct LobbyServiceSettings {
    std::string url;        // e.g. "http://127.0.0.1:8080"; empty = no lobby service
    std::string projectId;  // sent as X-Project-Id when set
    double timeout = 10.0;  // seconds per call
};

struct CreateLobbyOptions {
    std::string name;
    int maxPlayers = 0;
    bool isPrivate = false;
    LobbyPlayer player;
    LobbyDataMap data;
};

class LobbyServiceClient {
public:
    /// The process's client.
    static LobbyServiceClient& Get();

    void Configure(LobbyServiceSettings settings);
    const LobbyServiceSettings& settings() const { return _settings; }
    /// The service is set up to be used (an address is set).
    bool Initialized() const { return !_settings.url.empty(); }

    bool IsSignedIn() const { return !_token.empty(); }
    const std::string& PlayerId() const { return _playerId; }
    /// For the report link, which carries it in its query.
    const std::string& Token() const { return _token; }
    /// Forgets the signed-in player (a token the service no longer knows).
    void SignOut();

    Routine SignInAnonymously(LobbyResult<std::string>& out);
    Routine CreateLobby(CreateLobbyOptions options, LobbyResult<LobbyRecord>& out);
    Routine UpdateLobbyData(std::string lobbyId, LobbyDataMap data, LobbyResult<LobbyRecord>& out);
    Routine QueryLobbies(int count, LobbyResult<std::vector<LobbyRecord>>& out);
    /// The heartbeat ping and the delete are sent and handed back: the caller decides
    /// whether to look at the answer or to Detach() it.
    HttpRequest SendHeartbeatPing(const std::string& lobbyId);
    HttpRequest DeleteLobby(const std::string& lobbyId);

    /// "HTTP 403 Forbidden: only the lobby's host may change it" from a failed answer.
    static std::string Describe(const HttpResponse& response);
    /// The service no longer knows the lobby or the token (401, 403, 404).
    static bool IsGone(const HttpResponse& response);

private:
    HttpRequest Send(HttpMethod method, const std::string& path, std::string body);

    LobbyServiceSettings _settings;
    std::string _playerId;
    std::string _token;
};

nlohmann::ordered_json ToJson(const LobbyDataMap& data);
LobbyDataMap LobbyDataFromJson(const nlohmann::json& j);

}  // namespace brisko
