// The sea level played by input scripts: sailing from the helm, a cannon shot at a target,
// and what the window shows (the deck, the ship under sail, the shot, the view under water).
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {

// From the start on deck: two steps back to the helm, take it, set the sail with W, sail,
// let go with Q.
const char* kHelmScript = R"([
 {"t": 0.5, "key": "s", "down": true}, {"t": 1.1, "key": "s", "down": false},
 {"t": 1.5, "key": "e", "down": true}, {"t": 1.6, "key": "e", "down": false},
 {"t": 1.8, "key": "w", "down": true}, {"t": 3.4, "key": "w", "down": false},
 {"t": 21.8, "key": "q", "down": true}, {"t": 21.9, "key": "q", "down": false}
])";

// To the port cannon, take it, fire once at the target abeam.
const char* kCannonScript = R"([
 {"t": 0.5, "key": "w", "down": true}, {"t": 1.4, "key": "w", "down": false},
 {"t": 1.4, "key": "a", "down": true}, {"t": 2.1, "key": "a", "down": false},
 {"t": 2.5, "key": "e", "down": true}, {"t": 2.6, "key": "e", "down": false},
 {"t": 3.0, "mouseButton": "left", "down": true}, {"t": 3.1, "mouseButton": "left", "down": false}
])";

// Over the side: walk to port off the deck and sink to the sea bed.
const char* kOverboardScript = R"([
 {"t": 0.5, "key": "a", "down": true}, {"t": 3.0, "key": "a", "down": false}
])";

json RunHeadless(TempFolder& data, const char* script, int frames) {
    WriteText(data.path / "script.json", script);
    const auto state = data.path / "state.json";
    RunResult r = RunProgram(BriskoPath(),
                             {"--headless", "--scene", "sea", "--frames", std::to_string(frames), "--input-script",
                              (data.path / "script.json").string(), "--dump-state", state.string()},
                             data.path, std::chrono::seconds(120));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    json s = json::parse(ReadText(state), nullptr, false);
    EXPECT_TRUE(s.is_object() && s.contains("sea")) << ReadText(state);
    return s.is_object() && s.contains("sea") ? s["sea"] : json::object();
}

RgbaImage Shot(TempFolder& data, const std::string& name, const char* script, int frames, json* state = nullptr) {
    const auto shot = data.path / (name + ".png");
    const auto dump = data.path / (name + ".json");
    std::vector<std::string> args = {"--scene", "sea", "--frames", std::to_string(frames), "--screenshot",
                                     shot.string(), "--dump-state", dump.string()};
    if (script) {
        WriteText(data.path / (name + "-script.json"), script);
        args.push_back("--input-script");
        args.push_back((data.path / (name + "-script.json")).string());
    }
    RunResult r = RunInXvfb(args, data.path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    RgbaImage img;
    std::string error;
    EXPECT_TRUE(ReadPng(shot.string(), img, error)) << error;
    if (state) *state = json::parse(ReadText(dump), nullptr, false);
    return img;
}

/// Share of pixels whose blue and green both clearly exceed red (water, seen from inside).
double WaterShare(const RgbaImage& img) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < img.pixels.size(); i += 4) {
        const int r = img.pixels[i], g = img.pixels[i + 1], b = img.pixels[i + 2];
        if (b > r + 40 && g > r + 20) ++n;
    }
    return double(n) / (img.pixels.size() / 4);
}

}  // namespace

TEST(SeaPlay, TheHelmSailsTheShipDownwindAndLetsThePlayerGo) {
    TempFolder data("seahelm");
    const json sea = RunHeadless(data, kHelmScript, 1380);
    ASSERT_TRUE(sea.contains("ship"));
    const json& ship = sea["ship"];
    // Wind (0, 0, 0.8): downwind is +z; the ship started at (20, 0, 20).
    EXPECT_GT(ship["position"][2].get<double>(), 80.0) << sea.dump();
    EXPECT_NEAR(ship["position"][0].get<double>(), 20.0, 5.0);
    EXPECT_GT(ship["speed"].get<double>(), 5.0);
    EXPECT_TRUE(sea["station"].is_null()) << "the helm was let go";
    // Back on foot, on the deck, carried along by the ship.
    EXPECT_TRUE(sea["player"]["onFoot"].get<bool>());
    EXPECT_EQ(sea["player"]["parent"], "Carkas");
    EXPECT_GT(sea["player"]["position"][2].get<double>(), 80.0);
    EXPECT_GT(sea["player"]["position"][1].get<double>(), 0.5) << "standing on the deck, not in the sea";
}

TEST(SeaPlay, AMannedCannonHitsAndBreaksTheTargetAbeam) {
    TempFolder data("seacannon");
    const json sea = RunHeadless(data, kCannonScript, 300);
    EXPECT_EQ(sea["station"], "CannonL");
    EXPECT_EQ(sea["shotsFired"], 1);
    EXPECT_EQ(sea["hits"], 1);
    EXPECT_EQ(sea["targetsBroken"], 1);
    ASSERT_TRUE(sea["lastHit"].is_array());
    EXPECT_NEAR(sea["lastHit"][0].get<double>(), 3.0, 2.0) << "at the target's side, not the sea bed";
    EXPECT_FALSE(sea["player"]["onFoot"].get<bool>()) << "still at the cannon";
}

TEST(SeaPlay, TheWindowShowsDeckSailShotAndUnderwater) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("seashots");

    const RgbaImage deck = Shot(data, "deck", nullptr, 60);
    ASSERT_EQ(deck.width, 1280);
    EXPECT_GT(BrightnessSpread(deck), 10.0);
    EXPECT_GT(WaterShare(deck), 0.1) << "the sea is in view";

    json sailState;
    const RgbaImage sail = Shot(data, "sail", kHelmScript, 900, &sailState);
    EXPECT_GT(BrightnessSpread(sail), 10.0);
    EXPECT_GT(sailState["sea"]["ship"]["speed"].get<double>(), 3.0);
    EXPECT_EQ(sailState["sea"]["station"], "Helm");

    const RgbaImage shot = Shot(data, "shot", kCannonScript, 196);
    const Color flash{1.0f, 0.62f, 0.15f, 1};
    EXPECT_GT(CountHue(shot, flash, 0.04), 30u) << "the explosion shows where the ball hit";

    json underState;
    const RgbaImage under = Shot(data, "under", kOverboardScript, 420, &underState);
    EXPECT_TRUE(underState["sea"]["underWater"].get<bool>()) << underState.dump();
    EXPECT_GT(WaterShare(under), 0.6) << "the view is tinted under water";
}

TEST(SeaPlay, TheHelmLetGoIsTakenAgainOnlyAfterWalkingOutAndBack) {
    // Take the helm, let go with Q, press E at once: refused, the prompt stays at the
    // release text. Walking out and back in, E takes it again.
    const char* common = R"(
     {"t": 0.5, "key": "s", "down": true}, {"t": 1.1, "key": "s", "down": false},
     {"t": 1.5, "key": "e", "down": true}, {"t": 1.6, "key": "e", "down": false},
     {"t": 2.0, "key": "q", "down": true}, {"t": 2.1, "key": "q", "down": false})";
    TempFolder at("searetake"), away("seareturn");
    const json refused = RunHeadless(at, (std::string("[") + common + R"(,
     {"t": 2.5, "key": "e", "down": true}, {"t": 2.6, "key": "e", "down": false}])").c_str(), 180);
    EXPECT_TRUE(refused["station"].is_null()) << refused.dump();
    EXPECT_TRUE(refused["player"]["onFoot"].get<bool>());
    EXPECT_EQ(refused["prompts"]["Prompt"], "Нажмите <b><color=red>Q</color></b>, чтобы отпустить штурвал")
        << "the prompt does not go back to \"take\"";
    const json retaken = RunHeadless(away, (std::string("[") + common + R"(,
     {"t": 2.5, "key": "w", "down": true}, {"t": 3.5, "key": "w", "down": false},
     {"t": 3.7, "key": "s", "down": true}, {"t": 4.7, "key": "s", "down": false},
     {"t": 5.0, "key": "e", "down": true}, {"t": 5.1, "key": "e", "down": false}])").c_str(), 330);
    EXPECT_EQ(retaken["station"], "Helm") << retaken.dump();
}

TEST(SeaPlay, TheRevolverHintGoesWhenTheRevolverIsTaken) {
    // From the start on deck the revolver lies ahead to the right, below the eyes.
    const char* look = R"({"t": 0.3, "mouseDelta": [200, -400]})";
    TempFolder lookOnly("sealook"), taken("seatake");
    const json before = RunHeadless(lookOnly, (std::string("[") + look + "]").c_str(), 90);
    EXPECT_EQ(before["prompts"]["Hint"], "Нажмите <b><color=red>F</color></b>, чтобы взять револьвер");
    const json after = RunHeadless(taken, (std::string("[") + look + R"(,
     {"t": 1.0, "key": "f", "down": true}, {"t": 1.1, "key": "f", "down": false}])").c_str(), 90);
    EXPECT_EQ(after["prompts"]["Hint"], "") << after.dump();
}

TEST(SeaPlay, WindLinesShowInTheAirAcrossTheWind) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder data("seawind");
    // Looking across the wind from the deck, after the emitter has had a few seconds: the
    // white lines cross the sky above the horizon (not laid flat on the water).
    const char* across = R"([{"t": 0.1, "mouseDelta": [440, 40]}])";
    size_t best = 0;
    for (int frames : {240, 300, 360}) {  // the lines' places are random: a few looks
        const RgbaImage img = Shot(data, "wind" + std::to_string(frames), across, frames);
        ASSERT_EQ(img.width, 1280);
        size_t white = 0;
        // Rows from the top: the sky above the horizon, below the hint. The sky is (168, 212,
        // 242); a wind line blended over it is clearly lighter in red.
        for (int y = 80; y < 380; ++y)
            for (int x = 0; x < img.width; ++x) {
                if (std::abs(x - 640) < 16 && std::abs(y - 358) < 16) continue;  // the cross
                const uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * 4];
                if (p[0] > 195 && p[1] > 225 && p[2] > 240) ++white;
            }
        best = std::max(best, white);
        if (best > 200) break;
    }
    EXPECT_GT(best, 200u) << "light pixels of wind lines in the sky";
}
