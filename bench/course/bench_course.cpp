// The simulation cost of one frame of the offline course, headless: every component and
// physics, no drawing. The autopilot plays, so the frames are those of a real run. Prints
// the median over 3,000 frames, without and with the platform spawner's 4,800 copies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "apps/brisko/Autopilot.h"
#include "apps/brisko/GameApp.h"

using namespace brisko;

namespace {

double MedianFrameMicros(bool withGrid) {
    WorldOptions wo;
    wo.assetsDir = BRISKO_ASSETS_DIR;
    World world(std::move(wo));  // preferences in memory: every run starts fresh
    world.AddSystem(std::make_unique<Autopilot>());
    if (withGrid) {
        // The same course document with the spawner added.
        std::ifstream in(std::string(BRISKO_ASSETS_DIR) + "/scenes/BriskoLevelObstacleCourse.json");
        nlohmann::json doc = nlohmann::json::parse(in);
        doc["objects"].push_back({{"name", "Grid"},
                                  {"components", {{{"type", "PlatformSpawner"}, {"_platformTemplate", "GridPlatform"}}}}});
        world.LoadSceneNow(doc, "BriskoLevelObstacleCourse", 2);
    } else {
        world.LoadSceneNow(2);
    }
    const double dt = 1.0 / 60;
    for (int i = 0; i < 60; ++i) world.Frame(dt);  // start-up: checkpoints wake, the grid is made
    std::vector<double> us;
    us.reserve(3000);
    for (int i = 0; i < 3000; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        world.Frame(dt);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
    return us[us.size() / 2];
}

}  // namespace

int main() {
    RegisterGameTypes();
    Log::SetLogger(std::make_shared<CapturingLogger>());  // keep the figures readable
    const double plain = MedianFrameMicros(false);
    const double grid = MedianFrameMicros(true);
    std::printf("course_frame_median_us: %.1f\n", plain);
    std::printf("course_frame_with_4800_platforms_median_us: %.1f\n", grid);
    return 0;
}
