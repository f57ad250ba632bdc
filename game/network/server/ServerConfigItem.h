// The dedicated server's configuration record, kept in server.cfg in the data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace brisko {

struct ServerConfigItem {
    std::string ServerName = "Brisko";   // "name"
    uint16_t Port = 7777;                // "port"
    int MaxPlayers = 100;                // "maxplayers"
    bool UseDefaultPort = false;         // "usedefaultport": listen on 7777 whatever Port says
    bool UseWss = false;                 // "usewss": secure WebSockets, from the two files below
    std::string WssCertificateFile;      // "wsscert": the certificate chain (PEM); relative: to the data folder
    std::string WssKeyFile;              // "wsskey": its private key (PEM); relative: to the data folder
    std::string RestApiLink;             // "api": the player-count report link ("[users]")
    std::string LobbyUrl;                // "lobby": the lobby service to register in; empty: none
    std::string LobbyProject;            // "lobbyproject": the project id sent to the lobby service

    static constexpr uint16_t kDefaultPort = 7777;
    /// The port to listen on.
    uint16_t ListenPort() const { return UseDefaultPort ? kDefaultPort : Port; }

    nlohmann::ordered_json ToJson() const;
    /// Reads the members present (a missing member keeps its default). False with error
    /// set, and out untouched, for a wrong type or a value out of range.
    static bool FromJson(const nlohmann::json& j, ServerConfigItem& out, std::string& error);

    /// Reads file; a missing file is written with the defaults. False with error set (the
    /// file named) when it cannot be read, is not valid, or cannot be written.
    static bool LoadOrCreate(const std::filesystem::path& file, ServerConfigItem& out, std::string& error);
};

}  // namespace brisko
