/*
 * Converts server records to and from JSON and interprets their port text. Reading is all or
 * nothing: the output is assigned only once the whole record has passed, and one bad record
 * rejects a whole list. Wrong input is reported by the return value, with a reason for callers
 * that pass an error pointer. The port stays text in both directions, so a record with a bad port
 * still parses; GetPort and HasValidPort judge it.
 */
#include "game/network/server/GameServerData.h"

#include <charconv>

#include "engine/core/JsonText.h"

namespace brisko {

namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// True means "no type error", not "found": an absent or null member leaves out untouched, which is
// how the record's default survives.
bool ReadString(const nlohmann::json& j, const char* member, std::string& out, std::string* error) {
    auto it = j.find(member);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) {
        SetError(error, std::string("member \"") + member + "\" is not a string");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool ParsePort(const std::string& text, uint16_t& out) {
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "80a" reads as 80 and only
    // the end check rejects it. A sign or leading space fails outright, while "00080" is accepted
    // as 80.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    // Five digits can still be too large: "65536" passes the length check and is refused here.
    if (value == 0 || value > 65535) return false;
    out = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

std::string GameServerData::FullAddress() const { return Address + ":" + Port; }

std::string GameServerData::GetServerName(const std::string& locale) const {
    if (Names) {
        auto it = Names->find(locale);
        if (it != Names->end()) return it->second;
    }
    return Name;
}

uint16_t GameServerData::GetPort() const {
    if (Port.empty()) return kDefaultPort;
    uint16_t port = 0;
    // ParsePort never accepts 0, so a result of 0 can only mean unreadable port text.
    return ParsePort(Port, port) ? port : 0;
}

bool GameServerData::HasValidPort() const {
    uint16_t port = 0;
    return Port.empty() || ParsePort(Port, port);
}

// ordered_json keeps the members in the order they are added here, so equal records give the same
// text.
nlohmann::ordered_json GameServerData::ToJson() const {
    nlohmann::ordered_json j;
    j["name"] = Name;
    if (Names) {
        nlohmann::ordered_json names = nlohmann::ordered_json::object();
        for (const auto& [lang, text] : *Names) names[lang] = text;
        j["localenames"] = std::move(names);
    }
    j["addr"] = Address;
    j["port"] = Port;
    j["players"] = Players;
    j["id"] = Id;
    return j;
}

std::string GameServerData::ToJsonText() const {
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would make dump throw.
    return ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool GameServerData::FromJson(const nlohmann::json& j, GameServerData& out, std::string* error) {
    if (!j.is_object()) {
        SetError(error, "a server record is not a JSON object");
        return false;
    }
    GameServerData d;
    if (!ReadString(j, "name", d.Name, error) || !ReadString(j, "addr", d.Address, error) ||
        !ReadString(j, "port", d.Port, error) || !ReadString(j, "players", d.Players, error) ||
        !ReadString(j, "id", d.Id, error))
        return false;
    auto names = j.find("localenames");
    if (names != j.end() && !names->is_null()) {
        if (!names->is_object()) {
            SetError(error, "member \"localenames\" is not an object");
            return false;
        }
        std::map<std::string, std::string> map;
        for (auto it = names->begin(); it != names->end(); ++it) {
            if (!it.value().is_string()) {
                SetError(error, "\"localenames\" entry \"" + it.key() + "\" is not a string");
                return false;
            }
            map[it.key()] = it.value().get<std::string>();
        }
        // An empty object still sets Names, to an empty map, so ToJson writes "localenames" back
        // as {} and not as absent.
        d.Names = std::move(map);
    }
    out = std::move(d);
    return true;
}

bool GameServerData::FromJsonText(const std::string& text, GameServerData& out, std::string* error) {
    auto j = brisko::ParseJson(text);
    if (j.is_discarded()) {
        SetError(error, "not valid JSON");
        return false;
    }
    return FromJson(j, out, error);
}

std::optional<std::vector<GameServerData>> GameServerData::ListFromJson(const std::string& text,
                                                                        std::string* error) {
    auto j = brisko::ParseJson(text);
    if (j.is_discarded()) {
        SetError(error, "not valid JSON");
        return std::nullopt;
    }
    if (!j.is_array()) {
        SetError(error, "not a JSON array of server records");
        return std::nullopt;
    }
    std::vector<GameServerData> list;
    list.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        GameServerData d;
        std::string why;
        if (!FromJson(j[i], d, &why)) {
            // The index counts from zero: a numeric port in the third entry gives: record 2:
            // member "port" is not a string.
            SetError(error, "record " + std::to_string(i) + ": " + why);
            return std::nullopt;
        }
        list.push_back(std::move(d));
    }
    return list;
}

std::string GameServerData::ListToJson(const std::vector<GameServerData>& list) {
    nlohmann::ordered_json j = nlohmann::ordered_json::array();
    for (const auto& d : list) j.push_back(d.ToJson());
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brisko
