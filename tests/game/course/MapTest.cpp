/*
 * Checks the map builder by placing box colliders in a headless world, letting it cast rays down
 * on them and reading back the picture it writes. The data passes through two files: the grid is
 * stored as JSON first and the picture is then made from it, so the two calls must come in that
 * order. Each test has its own world and data folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/physics/Colliders.h"
#include "engine/render/ImageFile.h"
#include "game/course/Map.h"

using namespace brisko;

namespace {

struct MapWorld {
    std::filesystem::path dir;
    World w;
    MapWorld() {
        dir = std::filesystem::temp_directory_path() /
              ("brisko-map-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears the folder but does not create it, so a test that writes a file there itself has
        // to create it first.
        std::filesystem::remove_all(dir);
        ::setenv("BRISKO_DATA_DIR", dir.c_str(), 1);
    }
    ~MapWorld() {
        ::unsetenv("BRISKO_DATA_DIR");
        std::filesystem::remove_all(dir);
    }
    void Box(Vector3 at, Vector3 size, int layer) {
        GameObject* go = w.CreateGameObject("Box");
        go->layer = layer;
        go->transform().SetPosition(at);
        go->AddComponent<BoxCollider>()->SetSize(size);
    }
    /// Pixel (column i, row j counted from the bottom) is white.
    static bool White(const RgbaImage& img, int i, int j) {
        // Rows are stored from the top, so j is flipped: in a 1000 by 1000 picture, (500, 501)
        // lies in stored row 498, at byte (498 * 1000 + 500) * 4 = 1994000.
        const uint8_t* p = &img.pixels[(static_cast<size_t>(img.height - 1 - j) * img.width + i) * 4];
        return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
    }
    RgbaImage Picture() {
        Map* map = w.CreateGameObject("Map")->AddComponent<Map>();
        w.Frame(1.0 / 60);
        EXPECT_TRUE(map->CreateTextureJSON());
        EXPECT_TRUE(map->CreateTexture());
        RgbaImage img;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
        // void.
        EXPECT_TRUE(ReadPng(Map::PngFile().string(), img, error)) << error;
        return img;
    }
};

}  // namespace

TEST(Map, AnEmptySceneIsAllBlack) {
    MapWorld t;
    ScopedLogCapture cap;
    RgbaImage img = t.Picture();
    ASSERT_EQ(img.width, 1000);
    ASSERT_EQ(img.height, 1000);
    for (size_t k = 0; k < img.pixels.size(); k += 4)
        ASSERT_TRUE(img.pixels[k] == 0 && img.pixels[k + 3] == 255) << "pixel " << k / 4;
    auto grid = nlohmann::json::parse(std::ifstream(Map::JsonFile()));
    ASSERT_EQ(grid.size(), 1000u);
    EXPECT_EQ(grid[0].size(), 1000u);
    EXPECT_LE(cap->Count(LogLevel::Info), 3u) << "a summary, not a line per ray";
    EXPECT_TRUE(cap->Contains(LogLevel::Info, "1000000 rays, 0 hits"));
}

// Land is layer 3, water layer 4; the nearest hit from above decides, other layers change nothing.
TEST(Map, LandAndWaterByLayerSeenFromAbove) {
    MapWorld t;
    // A cell is the world position plus 500 on x and z. The box reaches 0.25 to each side, less
    // than the distance of 1 to the next cell, so it marks one cell.
    t.Box({0, 0, 0}, {0.5f, 1, 0.5f}, Map::kLandLayer);       // cell (500, 500)
    t.Box({-200, 0, 100}, {0.5f, 1, 0.5f}, Map::kLandLayer);  // cell (300, 600)
    t.Box({-200, 5, 100}, {3, 1, 3}, 0);                      // an other layer over it hides it
    t.Box({100, 5, -100}, {0.5f, 1, 0.5f}, Map::kWaterLayer); // water over land
    t.Box({100, 0, -100}, {0.5f, 1, 0.5f}, Map::kLandLayer);
    RgbaImage img = t.Picture();
    EXPECT_TRUE(MapWorld::White(img, 500, 500));
    EXPECT_FALSE(MapWorld::White(img, 501, 500));
    EXPECT_FALSE(MapWorld::White(img, 500, 501)) << "rows count from the bottom";
    EXPECT_FALSE(MapWorld::White(img, 300, 600));
    EXPECT_FALSE(MapWorld::White(img, 600, 400));
    auto grid = nlohmann::json::parse(std::ifstream(Map::JsonFile()));
    EXPECT_EQ(grid[500][500], 1);
    EXPECT_EQ(grid[300][600], 0);
}

TEST(Map, ABadGridFileIsRefused) {
    MapWorld t;
    std::filesystem::create_directories(t.dir);
    Map* map = t.w.CreateGameObject("Map")->AddComponent<Map>();
    ScopedLogCapture cap;
    // No grid file exists yet, so this refusal is for a missing one.
    EXPECT_FALSE(map->CreateTexture());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(Map::JsonFile()) << "[[1, 0], [0]]";
    EXPECT_FALSE(map->CreateTexture());
    EXPECT_TRUE(cap->Contains(LogLevel::Error, "is not a list of 1000 lists of 1000 whole numbers"));
    EXPECT_FALSE(std::filesystem::exists(Map::PngFile()));
}
