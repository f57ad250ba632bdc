// The sea demo in a real window under Xvfb: the water is drawn, it moves, and the boxes on
// it stay in view riding it.
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;

namespace {

RgbaImage Shot(TempFolder& data, int frames) {
    const auto shot = data.path / ("sea-" + std::to_string(frames) + ".png");
    RunResult r = RunInXvfb({"--scene", "sea-test", "--frames", std::to_string(frames), "--screenshot", shot.string()},
                            data.path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    RgbaImage img;
    std::string error;
    EXPECT_TRUE(ReadPng(shot.string(), img, error)) << error;
    return img;
}

/// Mean brightness difference over the lower half of two pictures of one size.
double LowerHalfDifference(const RgbaImage& a, const RgbaImage& b) {
    double sum = 0;
    size_t n = 0;
    for (int y = a.height / 2; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x, ++n) {
            const uint8_t* p = &a.pixels[(size_t(y) * a.width + x) * 4];
            const uint8_t* q = &b.pixels[(size_t(y) * b.width + x) * 4];
            sum += std::fabs((0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) - (0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2]));
        }
    return sum / n;
}

}  // namespace

TEST(SeaShot, TheWaterWavesAndTheBoxesRideOnIt) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("seashot");
    const RgbaImage early = Shot(data, 30);
    const RgbaImage late = Shot(data, 75);
    ASSERT_EQ(early.width, 1280);
    ASSERT_EQ(late.width, early.width);
    ASSERT_EQ(late.height, early.height);
    // Shaded waves, not a flat colour.
    EXPECT_GT(BrightnessSpread(early), 3.0);
    // The surface moved between the two pictures.
    EXPECT_GT(LowerHalfDifference(early, late), 0.5);
    // The orange box (#F08A3C) is in view above the water both times.
    const Color orange{0xF0 / 255.0f, 0x8A / 255.0f, 0x3C / 255.0f, 1};
    EXPECT_GT(CountHue(early, orange, 0.03), 200u);
    EXPECT_GT(CountHue(late, orange, 0.03), 200u);
}
