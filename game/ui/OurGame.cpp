/*
 * Checks a host and a developer name, joins them into a link and opens it. BuildLink reports
 * failure by an empty result with the reason in error, and OpenOurGames relies on that: it logs
 * the reason and leaves _url at the last link opened.
 */
#include "game/ui/OurGame.h"

#include "engine/platform/Platform.h"

namespace brisko {

void OurGame::Fields(FieldVisitor& v) {
    v("_host", _host);
    v("_developerName", _developerName);
}

std::string OurGame::UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Bytes are read as unsigned so that the shift below stays within the 16 digits; a space,
    // 0x20, becomes %20.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string OurGame::BuildLink(const std::string& host, const std::string& developerName, std::string& error) {
    // A host name is letters, digits, dots and hyphens, with an optional port; anything
    // else (a path, credentials, a query) would change where the link goes.
    bool ok = !host.empty() && host.size() <= 253 && host.front() != '.' && host.front() != '-';
    // Without a colon this is npos, above any index, so the whole string is held to the host-name
    // rule. A second colon falls under the digit rule and fails.
    size_t colon = host.find(':');
    for (size_t i = 0; ok && i < host.size(); ++i) {
        const char c = host[i];
        if (i > colon) {
            ok = c >= '0' && c <= '9';
        } else if (i < colon) {
            ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        }
    }
    // Allows one to five port digits: with the colon at 4, a length of 6 to 10 passes.
    if (ok && colon != std::string::npos) ok = colon + 1 < host.size() && colon + 6 >= host.size();
    if (!ok) {
        error = "the portal host \"" + host + "\" is not a host name";
        return "";
    }
    if (developerName.empty()) {
        error = "the developer name is empty";
        return "";
    }
    return "https://" + host + "/games/developer?name=" + UrlEncode(developerName);
}

void OurGame::OpenOurGames() {
    std::string error;
    std::string url = BuildLink(_host, _developerName, error);
    if (url.empty()) {
        Log::Error("OurGame: cannot open the developer page: {0}", error);
        return;
    }
    _url = url;
    Application::OpenURL(_url);
}

}  // namespace brisko
