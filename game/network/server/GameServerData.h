// One game server as the directory document, config.cfg and the lobby listing name it.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Fields.h"

namespace brisko::vantrell::network::server {

struct GameServerData {
    static constexpr uint16_t kDefaultPort = 7777;

    std::string Name;                                        // "name": shown, or a key of the localized table
    std::optional<std::map<std::string, std::string>> Names; // "localenames": language code -> name
    std::string Address;                                     // "addr"
    std::string Port;                                        // "port": text; empty means the default port
    std::string Players;                                     // "players": current count as text
    std::string Id;                                          // "id"

    std::string FullAddress() const { return Address + ":" + Port; }
    /// The name for the language when Names has it, else Name.
    std::string GetServerName(const std::string& locale) const;
    /// kDefaultPort for an empty port; a port text that is not a number 1..65535 also
    /// gives kDefaultPort, with a warning (the directory never lets one through).
    uint16_t GetPort() const;
    /// The port text as a number 1..65535 (digits only), or nothing.
    static std::optional<uint16_t> ParsePort(const std::string& text);

    /// Reads one record; members missing keep their defaults. False (with a reason) for a
    /// value that is not an object, a member of the wrong type, or a bad port text.
    static bool FromJson(const nlohmann::json& j, GameServerData& out, std::string& error);
    nlohmann::ordered_json ToJson() const;
    /// A directory document: a JSON array of records, in the order servers are tried.
    /// False (and out untouched) for anything else.
    static bool ParseList(const std::string& text, std::vector<GameServerData>& out, std::string& error);
    static std::string ListToJson(const std::vector<GameServerData>& list);

    /// Scene fields, with the document's member names.
    void Fields(FieldVisitor& v);

    bool operator==(const GameServerData&) const = default;
};

}  // namespace brisko::vantrell::network::server

namespace brisko {
using vantrell::network::server::GameServerData;

template <>
struct FieldCodec<std::optional<std::map<std::string, std::string>>> {
    static void Read(const nlohmann::json& j, std::optional<std::map<std::string, std::string>>& v, FieldVisitor&);
    static nlohmann::json Write(const std::optional<std::map<std::string, std::string>>& v, FieldVisitor&);
};
}  // namespace brisko
