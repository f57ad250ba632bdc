#pragma once

namespace brisko {

/// Registers the advertising components and their scene-wired operations.
void RegisterAdsTypes();

}  // namespace brisko
