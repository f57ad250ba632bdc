/*
 * Signs in anonymously only when the service has no player yet, then fills the caller's result
 * with the player id. Success is judged by asking the service again after the wait, not by the
 * sign-in result, which only supplies a warning to log.
 */
#include "game/network/server/LobbySignIn.h"

#include "engine/core/Log.h"

namespace brisko {

Routine SignInLobbyPlayer(LobbyResult<LobbyPlayer>& out) {
    out = {};
    auto& service = LobbyServiceClient::Get();
    if (!service.IsSignedIn()) {
        Log::Info("Trying to log in a player ...");
        LobbyResult<std::string> signIn;
        co_await service.SignInAnonymously(signIn);
        if (!service.IsSignedIn()) {
            if (!signIn.error.empty()) Log::Warning("{0}", signIn.error);
            out.error = kNotSignedInError;
            co_return;
        }
    }
    Log::Info("Player signed in as {0}", service.PlayerId());
    out.ok = true;
    out.value = LobbyPlayer{service.PlayerId(), {}};
}

}  // namespace brisko
