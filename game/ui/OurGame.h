// The link to the maker's other games: the developer page on the game portal.
#pragma once

#include <string>

#include "engine/core/Engine.h"

namespace brisko {

class OurGame : public Component {
public:
    /// Defaults of the two scene settings; a release build sets the real ones in the scene.
    static inline const std::string kDefaultHost = "games.example.com";
    static inline const std::string kDefaultDeveloperName = "Brisko Team";

    /// The last link opened.
    std::string _url;

    /// Builds the link and opens it in the browser (a launcher with the link as its one
    /// argument, never a shell).
    void OpenOurGames();

    /// "https://HOST/games/developer?name=NAME" with the name URL-encoded; empty with
    /// error set for a host that is not a plain host name (optionally with a port).
    static std::string BuildLink(const std::string& host, const std::string& developerName, std::string& error);
    /// Percent-encodes everything but the unreserved characters (RFC 3986), byte by byte.
    static std::string UrlEncode(const std::string& text);

    void Fields(FieldVisitor& v) override;

private:
    std::string _host = kDefaultHost;
    std::string _developerName = kDefaultDeveloperName;
};

}  // namespace brisko
