/*
 * Runs the directory lookup as a routine: addresses are asked in turn, each body goes through
 * ParseDirectory, and the first that passes is stored in the preferences and then published.
 * Publish updates GameServers and SharedGameServers before it raises OnReceiveListFromServer, so a
 * listener finds both already current. Awake has to settle DataServers before Start launches
 * Fetch, which works from its own copy. ParseData shares the check and the publishing, but does
 * not store the text.
 */
#include "game/network/server/ConnectionSovler.h"

#include "engine/http/Http.h"
#include "engine/platform/Platform.h"

namespace brisko {

void FieldCodec<GameServerData>::Read(const nlohmann::json& j, GameServerData& v, FieldVisitor&) {
    std::string error;
    // FromJson writes v only on success, so a field that throws here keeps the value it had.
    if (!GameServerData::FromJson(j, v, &error)) throw FieldError(error.c_str());
}

nlohmann::json FieldCodec<GameServerData>::Write(const GameServerData& v, FieldVisitor&) {
    // ToJsonText replaces invalid UTF-8, so a damaged name cannot make this parse throw.
    return nlohmann::json::parse(v.ToJsonText());
}

// One bad port drops the whole document: "70000" in the third record fails with a reason that
// starts with "record 2". An empty array passes and gives an empty list; out is written only on
// success.
bool ConnectionSovler::ParseDirectory(const std::string& text, std::vector<GameServerData>& out, std::string& error) {
    auto list = GameServerData::ListFromJson(text, &error);
    if (!list) return false;
    for (size_t i = 0; i < list->size(); ++i) {
        if (!(*list)[i].HasValidPort()) {
            error = "record " + std::to_string(i) + ": \"port\" \"" + (*list)[i].Port.substr(0, 16) +
                    "\" is not a port number 1..65535";
            return false;
        }
    }
    out = std::move(*list);
    return true;
}

void ConnectionSovler::ResetProcessState() {
    SharedGameServers.reset();
    directoryOverride.clear();
}

void ConnectionSovler::Fields(FieldVisitor& v) {
    v("BeginSearchServers", BeginSearchServers);
    v("OnSendRequiesToServer", OnSendRequiesToServer);
    v("OnReceiveListFromServer", OnReceiveListFromServer);
    v("DataServers", DataServers);
    v("DefauilConfig", DefauilConfig);
}

void ConnectionSovler::Awake() {
    if (!directoryOverride.empty()) DataServers = directoryOverride;
}

void ConnectionSovler::Start() {
    // One blank record stands in until something is published; SharedGameServers is left alone.
    GameServers = {GameServerData{}};
    // A dedicated server has no menu to feed.
    if (Application::runtimeKind() == RuntimeKind::Server) return;
    _fetch = StartRoutine(Fetch());
}

void ConnectionSovler::SetNetServersListRaw(const std::string& value) {
    _netServersList = value;
    world().prefs().SetString(LAST_SERVER, value);
    world().prefs().Save();
}

void ConnectionSovler::RefreshgameServerList() {
    // Without this stop two fetches could both publish, and the slower one would win.
    StopAllRoutines();
    _fetch = StartRoutine(Fetch());
}

void ConnectionSovler::Publish(std::vector<GameServerData> list) {
    GameServers = std::move(list);
    SharedGameServers = GameServers;
    OnReceiveListFromServer.Invoke(GameServers);
}

bool ConnectionSovler::ParseData(const std::string& netServersList) {
    std::vector<GameServerData> list;
    std::string error;
    if (!ParseDirectory(netServersList, list, error)) {
        Log::Warning("Server list refused: {0}", error);
        return false;
    }
    Publish(std::move(list));
    return true;
}

Routine ConnectionSovler::Fetch() {
    BeginSearchServers.Invoke();
    _configured = false;
    // A copy: a listener may change the addresses while the fetch runs.
    const std::vector<std::string> addresses = DataServers;
    for (size_t i = 0; i < addresses.size(); ++i) {
        HttpRequest request = Http::Get(addresses[i], kRequestTimeout);
        // Listeners get the zero-based position of the address, before its answer is awaited.
        OnSendRequiesToServer.Invoke(static_cast<int>(i));
        HttpResponse response = co_await request;
        if (!response.Succeeded()) {
            Log::Warning("Server list from {0} failed: {1}", addresses[i], response.error);
            continue;
        }
        std::vector<GameServerData> list;
        std::string error;
        if (!ParseDirectory(response.body, list, error)) {
            // A broken document is not kept: the next address may have a good one.
            Log::Warning("Server list from {0} refused: {1}", addresses[i], error);
            continue;
        }
        // Stored before publishing, so a listener that reads NetServersListRaw gets the text
        // behind the new list.
        SetNetServersListRaw(response.body);
        Publish(std::move(list));
        Log::Info("Data success: {0}", response.body);
        _configured = true;
        co_await Wait::NextFrame();
        co_return;
    }
    // _configured stays false here, which tells this fallback from a real answer, and the stored
    // text is not overwritten.
    Publish({DefauilConfig});
    co_await Wait::NextFrame();
}

}  // namespace brisko
