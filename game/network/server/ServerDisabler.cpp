/*
 * Reads a server record from a file in the persistent data folder and falls back to an empty
 * record when that fails; a missing file is silent, an invalid one is logged.
 */
#include "game/network/server/ServerDisabler.h"

#include <fstream>
#include <sstream>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

namespace brisko {

void ServerDisabler::Fields(FieldVisitor& v) {
    NetworkBehaviour::Fields(v);
    v("configFile", configFile);
}

GameServerData ServerDisabler::LoadDefaults() const {
    const auto file = PersistentDataPath() / configFile;
    std::error_code ec;
    // With an error_code this doesn't throw; a check that fails counts as no file.
    if (!std::filesystem::exists(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    GameServerData data;
    std::string error;
    if (!GameServerData::FromJsonText(text.str(), data, &error)) {
        Log::Error("{0} is not a server record ({1}); using an empty one", file.string(), error);
        return {};
    }
    return data;
}

}  // namespace brisko
