// Registers the multiplayer components for scenes and templates.
#pragma once

namespace brisko {
void RegisterNetworkGameTypes();
}
