// Registers the appearance components with their public operations for scene wiring.
#pragma once

namespace brisko {

void RegisterAppearanceTypes();

}  // namespace brisko
