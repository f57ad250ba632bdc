// Registers the front end's component types: localization, screens and settings, volume.
#pragma once

namespace brisko {

void RegisterFrontEndTypes();

}  // namespace brisko
