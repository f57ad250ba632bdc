/*
 * Fills a fixed grid with numbered copies of one template at start, or logs an error and makes
 * none without a template.
 */
#include "game/course/PlatformSpawner.h"

namespace brisko {

void PlatformSpawner::Start() {
    if (!_platformTemplate) {
        Log::Error("PlatformSpawner on {0} has no platform template", name());
        return;
    }
    int number = 0;
    for (int y : kLayers)
        for (int x = kFrom; x <= kTo; ++x)
            for (int z = kFrom; z <= kTo; ++z) {
                const Vector3 at{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                GameObject* copy = world().Instantiate(_platformTemplate, nullptr, at);
                if (copy) copy->name = Format("platform {0}", number);
                // Counts a failed copy too, so a number always means the same cell: x -20, z -19
                // in the second layer is 1601.
                ++number;
            }
}

}  // namespace brisko
