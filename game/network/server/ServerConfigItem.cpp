/*
 * Converts the server's settings to and from JSON and keeps them in a file. LoadOrCreate either
 * writes the caller's current values to a new file or parses the existing one and hands it to
 * FromJson, which checks every known key before anything reaches the caller's record. Keys must
 * match between ToJson and FromJson; unknown ones are ignored.
 */
#include "game/network/server/ServerConfigItem.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/core/JsonText.h"

namespace brisko {

nlohmann::ordered_json ServerConfigItem::ToJson() const {
    nlohmann::ordered_json j;
    j["name"] = ServerName;
    j["port"] = Port;
    j["maxplayers"] = MaxPlayers;
    j["usedefaultport"] = UseDefaultPort;
    j["usewss"] = UseWss;
    j["wsscert"] = WssCertificateFile;
    j["wsskey"] = WssKeyFile;
    j["api"] = RestApiLink;
    j["lobby"] = LobbyUrl;
    j["lobbyproject"] = LobbyProject;
    return j;
}

bool ServerConfigItem::FromJson(const nlohmann::json& j, ServerConfigItem& out, std::string& error) {
    if (!j.is_object()) {
        error = "the configuration is not a JSON object";
        return false;
    }
    // Works on a copy, so an error in a late key cannot leave out half changed. Missing keys keep
    // whatever out held on entry.
    ServerConfigItem c = out;
    auto str = [&](const char* key, std::string& v) {
        if (!j.contains(key)) return true;
        if (!j[key].is_string()) {
            error = std::string("\"") + key + "\" must be a string";
            return false;
        }
        v = j[key].get<std::string>();
        return true;
    };
    auto boolean = [&](const char* key, bool& v) {
        if (!j.contains(key)) return true;
        if (!j[key].is_boolean()) {
            error = std::string("\"") + key + "\" must be true or false";
            return false;
        }
        v = j[key].get<bool>();
        return true;
    };
    // The range is checked on a long long before narrowing: a port of 70000 is refused here,
    // whereas a cast to uint16_t would quietly turn it into 4464. A value written as 80.0 is
    // refused too, being a float.
    auto integer = [&](const char* key, long long lo, long long hi, long long& v) {
        if (!j.contains(key)) return true;
        if (!j[key].is_number_integer()) {
            error = std::string("\"") + key + "\" must be a whole number";
            return false;
        }
        v = j[key].get<long long>();
        if (v < lo || v > hi) {
            error = std::string("\"") + key + "\" must be between " + std::to_string(lo) + " and " + std::to_string(hi);
            return false;
        }
        return true;
    };
    long long port = c.Port, maxPlayers = c.MaxPlayers;
    // The chain stops at the first bad key, so error describes that one.
    if (!str("name", c.ServerName) || !integer("port", 1, 65535, port) || !integer("maxplayers", 1, 100000, maxPlayers) ||
        !boolean("usedefaultport", c.UseDefaultPort) || !boolean("usewss", c.UseWss) || !str("wsscert", c.WssCertificateFile) ||
        !str("wsskey", c.WssKeyFile) || !str("api", c.RestApiLink) || !str("lobby", c.LobbyUrl) ||
        !str("lobbyproject", c.LobbyProject))
        return false;
    c.Port = static_cast<uint16_t>(port);
    c.MaxPlayers = static_cast<int>(maxPlayers);
    out = c;
    return true;
}

bool ServerConfigItem::LoadOrCreate(const std::filesystem::path& file, ServerConfigItem& out, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        // The text goes to a temporary file that is then renamed, so an interrupted write does not
        // leave a partial file under the real name.
        const std::filesystem::path tmp = file.string() + ".tmp";
        {
            std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
            f << out.ToJson().dump(2) << "\n";
            // Flushing before the test brings buffered write errors to light; a file that failed
            // to open, for example for want of its folder, is caught here as well. The enclosing
            // block closes the stream before the rename, which Windows needs.
            if (!f.flush()) {
                error = file.string() + ": cannot be written";
                return false;
            }
        }
        std::filesystem::rename(tmp, file, ec);
        if (ec) {
            error = file.string() + ": cannot be written (" + ec.message() + ")";
            return false;
        }
        return true;
    }
    std::ifstream f(file, std::ios::binary);
    if (!f) {
        error = file.string() + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << f.rdbuf();
    nlohmann::json j = brisko::ParseJson(text.str());
    if (j.is_discarded()) {
        error = file.string() + ": not valid JSON";
        return false;
    }
    std::string why;
    // FromJson does not know the file, so its message is collected apart and prefixed with the
    // path.
    if (!FromJson(j, out, why)) {
        error = file.string() + ": " + why;
        return false;
    }
    return true;
}

}  // namespace brisko
