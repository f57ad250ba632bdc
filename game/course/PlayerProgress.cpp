/*
 * Turns the progress record into compact JSON text and back. Reading parses the text first, then
 * passes each known member through a typed reader that assigns the field only when the value fits.
 * The member names are spelled out in both directions and must match, or a saved value silently
 * reads back as its default.
 */
#include "game/course/PlayerProgress.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/JsonText.h"

namespace brisko {

namespace {

bool ReadInt(const nlohmann::json& j, int& out) {
    // Must precede the signed test, which also accepts unsigned values: 18446744073709551615 read
    // as int64_t would become -1 and pass the range check.
    if (j.is_number_unsigned()) {
        auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int>::max())) return false;
        out = static_cast<int>(v);
        return true;
    }
    if (j.is_number_integer()) {
        auto v = j.get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }
    return false;
}

bool ReadString(const nlohmann::json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}

}  // namespace

std::string PlayerProgress::ToJson() const {
    // The ordered variant keeps insertion order; plain json would sort the keys.
    nlohmann::ordered_json j;
    j["askAuthorize"] = askAuthorize;
    j["askReject"] = askReject;
    j["checkpoints"] = checkpoints;
    j["coins"] = coins;
    j["freeskin"] = freeskin;
    j["language"] = language;
    j["USER_NAME_KEY"] = USER_NAME_KEY;
    j["USER_SKIN_KEY"] = USER_SKIN_KEY;
    j["platform"] = platform;
    // A name typed on another device may carry broken UTF-8; storing must not throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PlayerProgress PlayerProgress::FromJson(const std::string& text, ReadResult& result) {
    // Clears names left from an earlier read when the caller reuses the result.
    result = {};
    PlayerProgress p;
    nlohmann::json doc = brisko::ParseJson(text);
    if (doc.is_discarded() || !doc.is_object()) return p;
    result.parsed = true;

    auto member = [&](const char* name, auto& field, auto read) {
        auto it = doc.find(name);
        if (it == doc.end()) return;
        // A null counts as present: {"coins": null} leaves coins at 0 and reports "coins".
        if (!read(*it, field)) result.badMembers.emplace_back(name);
    };
    member("askAuthorize", p.askAuthorize, ReadInt);
    member("askReject", p.askReject, ReadInt);
    // Only the outer string type is checked; JSON text inside it stays unparsed.
    member("checkpoints", p.checkpoints, ReadString);
    member("coins", p.coins, ReadInt);
    member("freeskin", p.freeskin, ReadInt);
    member("language", p.language, ReadString);
    member("USER_NAME_KEY", p.USER_NAME_KEY, ReadString);
    member("USER_SKIN_KEY", p.USER_SKIN_KEY, ReadString);
    member("platform", p.platform, ReadString);
    return p;
}

}  // namespace brisko
