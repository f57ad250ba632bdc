// Registers the server directory and the connection menu's components for scenes.
#pragma once

namespace brisko {

void RegisterConnectionMenuTypes();

}  // namespace brisko
