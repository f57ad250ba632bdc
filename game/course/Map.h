// The map picture: a design-time tool that samples the course from above into a grid of
// land and water ("map.json") and draws that grid black and white ("map.png").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class Map : public Component {
public:
    static constexpr int kSize = 1000;
    static constexpr int kLandLayer = 3;
    static constexpr int kWaterLayer = 4;
    /// Rays start this high above the ground.
    static constexpr float kRayHeight = 100.0f;

    Map() { SkipFrameHooks(); }

    /// Samples the scene and writes "map.json" in the data folder; false (logged) on failure.
    bool CreateTextureJSON();
    /// Reads "map.json" and writes "map.png" in the data folder; false (logged) on failure.
    bool CreateTexture();

    /// The grid, column i by row j (cell at x = i - 500, z = j - 500).
    using Grid = std::vector<std::vector<int>>;
    Grid Sample();
    static std::filesystem::path JsonFile();
    static std::filesystem::path PngFile();
};

}  // namespace brisko
