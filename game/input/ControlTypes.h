// Registers the game's control components (scheme switcher, on-screen controls, keyboard input).
#pragma once

namespace brisko {
void RegisterControlTypes();
}
