// The anonymous sign-in that the dedicated server's lobby and the client's lobby list
// share: signs in once per process and hands back the lobby player record.
#pragma once

#include "engine/core/Routine.h"
#include "game/network/server/LobbyServiceClient.h"

namespace brisko {

inline constexpr const char* kNotSignedInError =
    "Player was not signed in successfully; unable to continue without a logged in player";

/// ok with a player record holding the player's id and no data, or the error above.
Routine SignInLobbyPlayer(LobbyResult<LobbyPlayer>& out);

}  // namespace brisko
