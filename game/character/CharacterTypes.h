// Registers the player character's components for scene files.
#pragma once

namespace brisko {
void RegisterCharacterTypes();
}
