// The dedicated server's own record, read from config.cfg in the persistent data folder.
#pragma once

#include <string>

#include "engine/net/NetworkBehaviour.h"
#include "game/network/server/GameServerData.h"

namespace brisko {

class ServerDisabler : public NetworkBehaviour {
public:
    std::string configFile = "config.cfg";

    /// The record in the file, or a new, empty one when there is no file. A file that is
    /// not a server record is reported and read as an empty record; the file is kept.
    GameServerData LoadDefaults() const;

    void Fields(FieldVisitor& v) override;
};

}  // namespace brisko
