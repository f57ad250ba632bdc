// Scene registration of the sea level's components.
#pragma once

namespace brisko {

void RegisterSeaTypes();

}  // namespace brisko
