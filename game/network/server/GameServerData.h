// The record of one game server: an entry of the server directory document, the dedicated
// server's own config.cfg, and a listed lobby on a client.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brisko {

struct GameServerData {
    static constexpr uint16_t kDefaultPort = 7777;

    std::string Name;                                         // "name"
    std::optional<std::map<std::string, std::string>> Names;  // "localenames", absent by default
    std::string Address;                                      // "addr"
    std::string Port;                                         // "port"; empty = default port
    std::string Players;                                      // "players"
    std::string Id;                                           // "id"

    /// Address + ":" + Port, as written (an empty port leaves the colon alone).
    std::string FullAddress() const;
    /// The name under `locale` in Names when there is one, else Name.
    std::string GetServerName(const std::string& locale) const;
    /// 7777 for an empty port; the port text read as a decimal 16-bit number; 0 when the
    /// text is not one, so connecting to it fails like any unreachable server.
    uint16_t GetPort() const;
    /// True when Port is empty or a decimal number in 1..65535.
    bool HasValidPort() const;

    /// The JSON object with the six members ("localenames" only when Names is set).
    nlohmann::ordered_json ToJson() const;
    std::string ToJsonText() const;

    /// Reads one record. A missing or null member keeps its default, unknown members are
    /// ignored; a member that is not a string (or "localenames" not an object of strings)
    /// fails with a reason in `error`.
    static bool FromJson(const nlohmann::json& j, GameServerData& out, std::string* error = nullptr);
    /// Parses a JSON object text; false (with a reason) for anything else.
    static bool FromJsonText(const std::string& text, GameServerData& out, std::string* error = nullptr);

    /// Parses a directory document: a JSON array of records. Anything else, or any bad
    /// record, gives no list and a reason.
    static std::optional<std::vector<GameServerData>> ListFromJson(const std::string& text,
                                                                   std::string* error = nullptr);
    static std::string ListToJson(const std::vector<GameServerData>& list);

    bool operator==(const GameServerData&) const = default;
};

}  // namespace brisko
