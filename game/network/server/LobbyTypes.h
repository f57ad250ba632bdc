#pragma once

namespace brisko {

/// Registers the lobby components for scenes and templates.
void RegisterLobbyTypes();

}  // namespace brisko
