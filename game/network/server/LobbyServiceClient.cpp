/*
 * Talks to the lobby service over HTTP and turns its JSON into lobby records. Configure sets the
 * address, SignInAnonymously stores a player id and token, and Send, through which the requests
 * go, adds that token to the calls that follow. The routines share one shape: clear out, await the
 * answer, check the status, parse the body, and set ok last, so a caller who finds ok false finds
 * the reason in error. The conversions at the top are lenient when reading: a lobby needs an id,
 * and other fields fall back to defaults.
 */
#include "game/network/server/LobbyServiceClient.h"

#include "engine/core/JsonText.h"
#include "engine/http/Http.h"

namespace brisko {

namespace {

const char* VisibilityText(LobbyDataVisibility v) {
    switch (v) {
        case LobbyDataVisibility::Member: return "member";
        case LobbyDataVisibility::Private: return "private";
        // Public is also the text for a value outside the enum, matching VisibilityOf, which reads
        // unknown text as Public.
        default: return "public";
    }
}

LobbyDataVisibility VisibilityOf(const std::string& text) {
    if (text == "member") return LobbyDataVisibility::Member;
    if (text == "private") return LobbyDataVisibility::Private;
    return LobbyDataVisibility::Public;
}

// A body that cannot be parsed comes back from ParseJson as a discarded value, so both that and
// valid JSON of another kind, such as an array, end here with error set instead of throwing later
// on a key lookup.
std::optional<nlohmann::json> ParseObject(const HttpResponse& r, std::string& error) {
    auto j = brisko::ParseJson(r.body);
    if (j.is_discarded() || !j.is_object()) {
        error = "The lobby service answered with something that is not a JSON object";
        return std::nullopt;
    }
    return j;
}

}  // namespace

nlohmann::ordered_json ToJson(const LobbyDataMap& data) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [key, item] : data) {
        nlohmann::ordered_json v;
        v["value"] = item.Value;
        v["visibility"] = VisibilityText(item.Visibility);
        // The index is left out when empty; LobbyDataFromJson reads a missing index as empty, so
        // an item survives the round trip unchanged.
        if (!item.Index.empty()) v["index"] = item.Index;
        j[key] = std::move(v);
    }
    return j;
}

// Reads what it can and drops the rest: anything but an object gives an empty map, and an item
// without a string value is skipped while its neighbours are kept.
LobbyDataMap LobbyDataFromJson(const nlohmann::json& j) {
    LobbyDataMap data;
    if (!j.is_object()) return data;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& v = it.value();
        if (!v.is_object()) continue;
        auto value = v.find("value");
        if (value == v.end() || !value->is_string()) continue;
        auto vis = v.find("visibility");
        auto index = v.find("index");
        data[it.key()] = LobbyDataObject{value->get<std::string>(),
                                         VisibilityOf(vis != v.end() && vis->is_string() ? vis->get<std::string>() : ""),
                                         index != v.end() && index->is_string() ? index->get<std::string>() : ""};
    }
    return data;
}

nlohmann::ordered_json LobbyRecord::ToJson() const {
    nlohmann::ordered_json j;
    j["id"] = Id;
    j["name"] = Name;
    j["hostId"] = HostId;
    j["maxPlayers"] = MaxPlayers;
    j["isPrivate"] = IsPrivate;
    j["data"] = brisko::ToJson(Data);
    nlohmann::ordered_json players = nlohmann::ordered_json::array();
    for (const auto& p : Players) players.push_back({{"id", p.Id}, {"data", brisko::ToJson(p.Data)}});
    j["players"] = std::move(players);
    return j;
}

// Only a string id is required. Any other field that is missing or of the wrong type keeps the
// default of LobbyRecord, so maxPlayers sent as "8" leaves MaxPlayers at 0. The error pointer may
// be null.
std::optional<LobbyRecord> LobbyRecord::FromJson(const nlohmann::json& j, std::string* error) {
    if (!j.is_object() || !j.contains("id") || !j["id"].is_string()) {
        if (error) *error = "a lobby without an id";
        return std::nullopt;
    }
    LobbyRecord l;
    l.Id = j["id"].get<std::string>();
    if (auto it = j.find("name"); it != j.end() && it->is_string()) l.Name = it->get<std::string>();
    if (auto it = j.find("hostId"); it != j.end() && it->is_string()) l.HostId = it->get<std::string>();
    if (auto it = j.find("maxPlayers"); it != j.end() && it->is_number_integer()) l.MaxPlayers = it->get<int>();
    if (auto it = j.find("isPrivate"); it != j.end() && it->is_boolean()) l.IsPrivate = it->get<bool>();
    if (auto it = j.find("data"); it != j.end()) l.Data = LobbyDataFromJson(*it);
    // A player without a string id is skipped. One without data gets a null here, which
    // LobbyDataFromJson turns into an empty map.
    if (auto it = j.find("players"); it != j.end() && it->is_array())
        for (const auto& p : *it)
            if (p.is_object() && p.contains("id") && p["id"].is_string())
                l.Players.push_back(LobbyPlayer{p["id"].get<std::string>(), LobbyDataFromJson(p.value("data", nlohmann::json()))});
    return l;
}

std::string LobbyRecord::Item(const std::string& key, const std::string& fallback) const {
    auto it = Data.find(key);
    return it == Data.end() ? fallback : it->second.Value;
}

LobbyServiceClient& LobbyServiceClient::Get() {
    static LobbyServiceClient client;
    return client;
}

void LobbyServiceClient::Configure(LobbyServiceSettings settings) {
    while (!settings.url.empty() && settings.url.back() == '/') settings.url.pop_back();
    if (settings.url != _settings.url) SignOut();  // a token belongs to its service
    _settings = std::move(settings);
}

void LobbyServiceClient::SignOut() {
    _playerId.clear();
    _token.clear();
}

// Joins the transport or status text with the service's own "error" string when the body is a JSON
// object that has one. Any other body, including an empty or broken one, adds nothing.
std::string LobbyServiceClient::Describe(const HttpResponse& response) {
    std::string text = response.error.empty() ? std::string("no answer") : response.error;
    auto j = brisko::ParseJson(response.body);
    if (j.is_object() && j.contains("error") && j["error"].is_string()) text += ": " + j["error"].get<std::string>();
    return text;
}

// Looks at the status alone, so a failure such as 500 does not count as gone.
bool LobbyServiceClient::IsGone(const HttpResponse& response) {
    return response.status == 401 || response.status == 403 || response.status == 404;
}

// The path must start with a slash, since the configured address has none at its end. Token and
// project id are read at the time of the call, so a later SignOut or Configure does not change a
// request already built.
HttpRequest LobbyServiceClient::Send(HttpMethod method, const std::string& path, std::string body) {
    HttpRequestOptions o;
    o.method = method;
    o.url = _settings.url + path;
    o.body = std::move(body);
    o.timeout = _settings.timeout;
    // Caps the answer at 1u << 20 = 1,048,576 bytes.
    o.maxBodyBytes = 1u << 20;
    if (o.method == HttpMethod::Post || o.method == HttpMethod::Put) o.headers.emplace_back("Content-Type", "application/json");
    if (!_token.empty()) o.headers.emplace_back("Authorization", "Bearer " + _token);
    if (!_settings.projectId.empty()) o.headers.emplace_back("X-Project-Id", _settings.projectId);
    return Http::Send(std::move(o));
}

// out is held by reference across the await and must outlive the routine. A failed attempt leaves
// any earlier player id and token in place.
Routine LobbyServiceClient::SignInAnonymously(LobbyResult<std::string>& out) {
    out = {};
    if (!Initialized()) {
        out.error = "The lobby service address is not set";
        co_return;
    }
    auto r = co_await Send(HttpMethod::Post, "/auth/anonymous", "");
    if (!r.Succeeded()) {
        out.error = "Anonymous sign-in failed: " + Describe(r);
        co_return;
    }
    auto j = ParseObject(r, out.error);
    if (!j) co_return;
    // Reading into plain JSON values with a null default lets the next check handle a missing key
    // and a wrong type alike, without an exception.
    auto id = j->value("playerId", nlohmann::json());
    auto token = j->value("token", nlohmann::json());
    if (!id.is_string() || !token.is_string() || id.get<std::string>().empty() || token.get<std::string>().empty()) {
        out.error = "Anonymous sign-in answered without a player id and token";
        co_return;
    }
    // Id and token are stored together, and only after both proved to be non-empty strings, so
    // IsSignedIn does not become true without a player id.
    _playerId = id.get<std::string>();
    _token = token.get<std::string>();
    out.ok = true;
    out.value = _playerId;
}

// options is taken by value so that the routine's own frame keeps it; out is a reference and must
// stay alive until the routine ends.
Routine LobbyServiceClient::CreateLobby(CreateLobbyOptions options, LobbyResult<LobbyRecord>& out) {
    out = {};
    nlohmann::ordered_json body;
    body["name"] = options.name;
    body["maxPlayers"] = options.maxPlayers;
    body["isPrivate"] = options.isPrivate;
    body["player"] = {{"id", options.player.Id}, {"data", ToJson(options.player.Data)}};
    body["data"] = ToJson(options.data);
    // The replace handler swaps invalid UTF-8 in names or data for the replacement character; with
    // the default handler dump would throw.
    auto r = co_await Send(HttpMethod::Post, "/lobbies",
                           body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!r.Succeeded()) {
        out.error = "Lobby creation failed: " + Describe(r);
        // A 401 means the token is no longer accepted. Clearing it makes IsSignedIn false, so the
        // next caller can sign in afresh; a 403 keeps the sign-in.
        if (r.status == 401) SignOut();
        co_return;
    }
    auto j = ParseObject(r, out.error);
    if (!j) co_return;
    auto lobby = LobbyRecord::FromJson(*j, &out.error);
    if (!lobby) co_return;
    out.ok = true;
    out.value = std::move(*lobby);
}

Routine LobbyServiceClient::UpdateLobbyData(std::string lobbyId, LobbyDataMap data, LobbyResult<LobbyRecord>& out) {
    out = {};
    nlohmann::ordered_json body;
    body["data"] = ToJson(data);
    auto r = co_await Send(HttpMethod::Put, "/lobbies/" + lobbyId,
                           body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    if (!r.Succeeded()) {
        out.error = "Lobby update failed: " + Describe(r);
        co_return;
    }
    auto j = ParseObject(r, out.error);
    if (!j) co_return;
    // FromJson fills out.error itself when the id is missing, so returning with ok still false is
    // enough.
    auto lobby = LobbyRecord::FromJson(*j, &out.error);
    if (!lobby) co_return;
    out.ok = true;
    out.value = std::move(*lobby);
}

Routine LobbyServiceClient::QueryLobbies(int count, LobbyResult<std::vector<LobbyRecord>>& out) {
    out = {};
    nlohmann::ordered_json body;
    body["count"] = count;
    auto r = co_await Send(HttpMethod::Post, "/lobbies/query", body.dump());
    if (!r.Succeeded()) {
        out.error = "Lobby query failed: " + Describe(r);
        if (r.status == 401) SignOut();
        co_return;
    }
    auto j = ParseObject(r, out.error);
    if (!j) co_return;
    auto results = j->find("results");
    if (results == j->end() || !results->is_array()) {
        out.error = "The lobby query answered without a list of results";
        co_return;
    }
    // One malformed entry costs only itself: its reason is discarded and the remaining lobbies are
    // still returned. An empty list is a success with no lobbies.
    for (const auto& item : *results) {
        std::string why;
        if (auto lobby = LobbyRecord::FromJson(item, &why)) out.value.push_back(std::move(*lobby));
    }
    out.ok = true;
}

// Nothing here inspects the answer, so a 401 does not sign the client out; the caller can test for
// it with IsGone.
HttpRequest LobbyServiceClient::SendHeartbeatPing(const std::string& lobbyId) {
    return Send(HttpMethod::Post, "/lobbies/" + lobbyId + "/heartbeat", "");
}

HttpRequest LobbyServiceClient::DeleteLobby(const std::string& lobbyId) {
    return Send(HttpMethod::Delete, "/lobbies/" + lobbyId, "");
}

}  // namespace brisko
