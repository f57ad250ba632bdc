// Runs the game in a window under Xvfb with Mesa's software renderer and looks at the
// screenshot it writes.
#pragma once

#include <cmath>

#include "RunBrisko.h"
#include "engine/core/Math.h"
#include "engine/render/ImageFile.h"

namespace brisko::e2e {

inline const char* kXvfbRun = "/usr/bin/xvfb-run";

inline RunResult RunInXvfb(const std::vector<std::string>& gameArgs, const std::filesystem::path& dataDir) {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Tests run in parallel: each looks for a free display from its own starting number.
    std::vector<std::string> args = {"-n", std::to_string(100 + ::getpid() % 800), "-a", "-s", "-screen 0 1280x720x24",
                                     BriskoPath()};
    args.insert(args.end(), gameArgs.begin(), gameArgs.end());
    RunResult r = RunProgram(kXvfbRun, args, dataDir, std::chrono::seconds(120));
    // Now and then xvfb-run fails to remove its own temporary folder after the program has
    // ended, and its exit code 5 hides the program's: such a run is made once more.
    if (r.exitCode == 5 && r.output.find("problem while cleaning up temporary directory") != std::string::npos)
        r = RunProgram(kXvfbRun, args, dataDir, std::chrono::seconds(120));
    return r;
}

/// Spread of the brightness over the picture: near 0 for a blank one.
inline double BrightnessSpread(const RgbaImage& img) {
    double sum = 0, sum2 = 0;
    const size_t n = size_t(img.width) * img.height;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &img.pixels[i * 4];
        const double l = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        sum += l;
        sum2 += l * l;
    }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sum2 / n - mean * mean));
}

/// Pixels of the colour's hue, lit more or less.
inline size_t CountHue(const RgbaImage& img, Color c, double tolerance = 0.02) {
    const double cs = c.r + c.g + c.b;
    size_t matching = 0;
    const size_t n = size_t(img.width) * img.height;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &img.pixels[i * 4];
        const double s = p[0] + p[1] + p[2];
        if (s < 60) continue;
        if (std::fabs(p[0] / s - c.r / cs) < tolerance && std::fabs(p[1] / s - c.g / cs) < tolerance &&
            std::fabs(p[2] / s - c.b / cs) < tolerance)
            ++matching;
    }
    return matching;
}

}  // namespace brisko::e2e
