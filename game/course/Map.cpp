/*
 * Makes a top-down picture of the level's ground in two steps that meet in map.json.
 * CreateTextureJSON casts a grid of rays straight down and writes 1 for land and 0 for the rest;
 * CreateTexture reads that file back and draws it as a black and white PNG. The steps share
 * nothing but the file, so the JSON has to exist before the picture can be made.
 */
#include "game/course/Map.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/JsonText.h"
#include "engine/physics/Colliders.h"
#include "engine/physics/Physics.h"
#include "engine/render/ImageFile.h"

namespace brisko {

std::filesystem::path Map::JsonFile() { return PersistentDataPath() / "map.json"; }
std::filesystem::path Map::PngFile() { return PersistentDataPath() / "map.png"; }

Map::Grid Map::Sample() {
    Grid grid(kSize, std::vector<int>(kSize, 0));
    long hits = 0, land = 0, water = 0;
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            RaycastHit hit;
            // Rays stand one unit apart around the world origin, i along x and j along z: index 0
            // lies at -kSize / 2 and index kSize / 2 at 0.
            const Vector3 origin{static_cast<float>(i - kSize / 2), kRayHeight, static_cast<float>(j - kSize / 2)};
            // Trigger volumes (checkpoints, kill volumes) are not ground.
            if (!Physics::Raycast(world(), origin, Vector3{0, -1, 0}, hit, Mathf::Infinity, Physics::DefaultRaycastLayers,
                                  QueryTriggerInteraction::Ignore) ||
                !hit.collider)
                continue;
            ++hits;
            // One summary line at the end instead of a line per ray.
            const int layer = hit.collider->gameObject().layer;
            // A miss or another layer keeps the initial 0, so in the grid it looks the same as
            // water; only the log line tells them apart.
            if (layer == kLandLayer) {
                grid[i][j] = 1;
                ++land;
            } else if (layer == kWaterLayer) {
                grid[i][j] = 0;
                ++water;
            }
        }
    }
    Log::Info("Map: {0} rays, {1} hits: {2} on land (layer {3}), {4} on water (layer {5}), {6} on other layers",
              static_cast<long>(kSize) * kSize, hits, land, kLandLayer, water, kWaterLayer, hits - land - water);
    return grid;
}

namespace {

// Writes a neighbouring .tmp file and renames it over the target, so a failed write leaves the
// previous file as it was.
bool WriteTextAtomically(const std::filesystem::path& file, const std::string& text, std::string& error) {
    auto tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered output may fail only when flushed, so the result is tested here. The enclosing
        // block then closes the stream before the rename.
        if (!out.flush()) {
            error = "cannot write " + tmp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

bool Map::CreateTextureJSON() {
    Grid grid = Sample();
    nlohmann::json doc = grid;
    std::string error;
    if (!WriteTextAtomically(JsonFile(), doc.dump(), error)) {
        Log::Error("Map: {0}", error);
        return false;
    }
    Log::Info("Map: wrote {0}", JsonFile().string());
    return true;
}

bool Map::CreateTexture() {
    std::ifstream in(JsonFile(), std::ios::binary);
    if (!in) {
        Log::Error("Map: cannot read {0}; make it first", JsonFile().string());
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json doc = brisko::ParseJson(ss.str());
    // The whole shape is checked before any pixel is drawn, because the loop below indexes and
    // converts every cell without further tests. The first mismatch ends both loops.
    bool shaped = doc.is_array() && doc.size() == kSize;
    for (size_t i = 0; shaped && i < doc.size(); ++i) {
        shaped = doc[i].is_array() && doc[i].size() == kSize;
        for (size_t j = 0; shaped && j < doc[i].size(); ++j) shaped = doc[i][j].is_number_integer();
    }
    if (!shaped) {
        Log::Error("Map: {0} is not a list of {1} lists of {1} whole numbers", JsonFile().string(), kSize);
        return false;
    }
    RgbaImage image;
    image.width = image.height = kSize;
    image.pixels.assign(static_cast<size_t>(kSize) * kSize * 4, 0);
    for (int i = 0; i < kSize; ++i) {
        for (int j = 0; j < kSize; ++j) {
            // Column i, row j counted from the bottom; the image stores rows from the top.
            const uint8_t grey = doc[i][j].get<int64_t>() >= 1 ? 255 : 0;
            // The cast widens the product before it is scaled to 4 bytes per pixel. With a size of
            // 4, cell i = 1, j = 0 lands in the last row, at byte (3 * 4 + 1) * 4 = 52.
            uint8_t* p = &image.pixels[(static_cast<size_t>(kSize - 1 - j) * kSize + i) * 4];
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    }
    std::string error;
    if (!WritePng(PngFile().string(), image, error)) {
        Log::Error("Map: {0}", error);
        return false;
    }
    Log::Info("Map: wrote {0}", PngFile().string());
    return true;
}

}  // namespace brisko
