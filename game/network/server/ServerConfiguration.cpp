/*
 * Starts the server through the network manager when one is set, and turns a player-count change
 * into an HTTP GET. The count is filled into the link first, then a routine sends it; a failed
 * request is logged with the link's query hidden and is not retried.
 */
#include "game/network/server/ServerConfiguration.h"

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/http/Http.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

void ServerConfiguration::Fields(FieldVisitor& v) {
    v("configfile", configfile);
    v("networkManager", networkManager);
    v("ApiLink", ApiLink);
}

void ServerConfiguration::RunServer() {
    if (networkManager) networkManager->StartServer();
}

std::string ServerConfiguration::FillCount(const std::string& link, int playercount) {
    const std::string tag = userTemplate;
    const std::string count = std::to_string(playercount);
    std::string out;
    size_t at = 0;
    // With "a[users]b" and 12, the tag is found at 1, "a" and "12" are appended and at becomes 8;
    // the return then adds "b", giving "a12b". The search resumes behind the tag in the source
    // link.
    for (size_t found; (found = link.find(tag, at)) != std::string::npos; at = found + tag.size())
        out.append(link, at, found - at).append(count);
    return out.append(link, at, std::string::npos);
}

std::string ServerConfiguration::ForLog(const std::string& link) {
    auto query = link.find_first_of("?#");
    return query == std::string::npos ? link : link.substr(0, query) + "?<hidden>";
}

void ServerConfiguration::SendPlayerCountChanged(int playercount) {
    if (ApiLink.empty()) return;
    StopAllRoutines();  // a report still waiting is abandoned: only the newest count matters
    StartRoutine(Report(FillCount(ApiLink, playercount)));
}

Routine ServerConfiguration::Report(std::string link) {
    auto response = co_await Http::Get(link, 10.0);
    if (!response.Succeeded())
        Log::Warning("Error on send rest api request to {0} with status {1}", ForLog(link), response.error);
}

}  // namespace brisko
