// The character in third person, in a real window under Xvfb.
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;

TEST(CharacterShot, TheCharacterIsSeenFromBehindInThirdPerson) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("charshot");
    const auto shot = data.path / "third-person.png";
    RunResult r = RunInXvfb({"--scene", "character-test", "--frames", "45", "--screenshot", shot.string()}, data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    RgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng(shot.string(), img, error)) << error;
    ASSERT_EQ(img.width, 1280);
    EXPECT_GT(BrightnessSpread(img), 20.0);
    // The T-shirt the test course gives the character (#E83F6F) fills part of the view.
    EXPECT_GT(CountHue(img, Color{0xE8 / 255.0f, 0x3F / 255.0f, 0x6F / 255.0f, 1}), 2000u);
}
