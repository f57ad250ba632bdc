#include "game/network/server/GameServerData.h"

#include "engine/core/Log.h"

namespace brisko {

void FieldCodec<std::optional<std::map<std::string, std::string>>>::Read(
    const nlohmann::json& j, std::optional<std::map<std::string, std::string>>& v, FieldVisitor&) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_object()) throw FieldError("expected an object of language code to name");
    std::map<std::string, std::string> names;
    for (auto& [code, name] : j.items()) {
        if (!name.is_string()) throw FieldError("every name must be a string");
        names[code] = name.get<std::string>();
    }
    v = std::move(names);
}

nlohmann::json FieldCodec<std::optional<std::map<std::string, std::string>>>::Write(
    const std::optional<std::map<std::string, std::string>>& v, FieldVisitor&) {
    if (!v) return nullptr;
    nlohmann::json o = nlohmann::json::object();
    for (auto& [code, name] : *v) o[code] = name;
    return o;
}

}  // namespace brisko

namespace brisko::vantrell::network::server {

std::string GameServerData::GetServerName(const std::string& locale) const {
    if (Names) {
        if (auto it = Names->find(locale); it != Names->end()) return it->second;
    }
    return Name;
}

std::optional<uint16_t> GameServerData::ParsePort(const std::string& text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

uint16_t GameServerData::GetPort() const {
    if (Port.empty()) return kDefaultPort;
    if (auto p = ParsePort(Port)) return *p;
    Log::Warning("Server {0}: port \"{1}\" is not a port number, using {2}", Name, Port, kDefaultPort);
    return kDefaultPort;
}

bool GameServerData::FromJson(const nlohmann::json& j, GameServerData& out, std::string& error) {
    if (!j.is_object()) {
        error = "a server record must be an object";
        return false;
    }
    GameServerData d;
    auto text = [&](const char* member, std::string& target) {
        auto it = j.find(member);
        if (it == j.end() || it->is_null()) return true;
        if (!it->is_string()) {
            error = std::string("\"") + member + "\" must be a string";
            return false;
        }
        target = it->get<std::string>();
        return true;
    };
    if (!text("name", d.Name) || !text("addr", d.Address) || !text("port", d.Port) || !text("players", d.Players) ||
        !text("id", d.Id))
        return false;
    if (auto it = j.find("localenames"); it != j.end() && !it->is_null()) {
        if (!it->is_object()) {
            error = "\"localenames\" must be an object of language code to name";
            return false;
        }
        std::map<std::string, std::string> names;
        for (auto& [code, name] : it->items()) {
            if (!name.is_string()) {
                error = "\"localenames\" must map language codes to strings";
                return false;
            }
            names[code] = name.get<std::string>();
        }
        d.Names = std::move(names);
    }
    if (!d.Port.empty() && !ParsePort(d.Port)) {
        error = "\"port\" \"" + d.Port.substr(0, 16) + "\" is not a port number 1..65535";
        return false;
    }
    out = std::move(d);
    return true;
}

nlohmann::ordered_json GameServerData::ToJson() const {
    nlohmann::ordered_json j;
    j["name"] = Name;
    if (Names) {
        nlohmann::ordered_json names = nlohmann::ordered_json::object();
        for (auto& [code, name] : *Names) names[code] = name;
        j["localenames"] = names;
    }
    j["addr"] = Address;
    j["port"] = Port;
    j["players"] = Players;
    j["id"] = Id;
    return j;
}

bool GameServerData::ParseList(const std::string& text, std::vector<GameServerData>& out, std::string& error) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    if (!doc.is_array()) {
        error = "expected a JSON array of servers";
        return false;
    }
    std::vector<GameServerData> list;
    list.reserve(doc.size());
    for (size_t i = 0; i < doc.size(); ++i) {
        GameServerData d;
        std::string why;
        if (!FromJson(doc[i], d, why)) {
            error = "server " + std::to_string(i) + ": " + why;
            return false;
        }
        list.push_back(std::move(d));
    }
    out = std::move(list);
    return true;
}

std::string GameServerData::ListToJson(const std::vector<GameServerData>& list) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (auto& d : list) a.push_back(d.ToJson());
    return a.dump();
}

void GameServerData::Fields(FieldVisitor& v) {
    v("name", Name);
    v("localenames", Names);
    v("addr", Address);
    v("port", Port);
    v("players", Players);
    v("id", Id);
}

}  // namespace brisko::vantrell::network::server
