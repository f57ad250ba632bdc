// The player character and the offline course as a player meets them: a headless run of
// the game program with an input script or the autopilot, checked through the state file.
#include "RunBrisko.h"

using namespace brisko::e2e;
using nlohmann::json;

namespace {

json RunScene(const std::string& scene, int frames, const std::string& script, const std::string& tag,
              std::vector<std::string> extra = {}) {
    TempFolder data(tag);
    const auto scriptFile = data.path / "script.json";
    const auto state = data.path / "state.json";
    std::vector<std::string> args = {"--headless", "--scene", scene, "--frames", std::to_string(frames),
                                     "--dump-state", state.string()};
    if (!script.empty()) {
        WriteText(scriptFile, script);
        args.push_back("--input-script");
        args.push_back(scriptFile.string());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = RunProgram(BriskoPath(), args, data.path, std::chrono::seconds(120));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    json s = json::parse(ReadText(state), nullptr, false);
    EXPECT_TRUE(s.is_object()) << r.output;
    return s;
}

}  // namespace

TEST(CharacterRun, HoldingWForTwoSecondsWalksTwelveUnitsAlongZ) {
    // The character settles for a second, then W is held for exactly two.
    json s = RunScene("character-test", 240,
                      R"([{"t": 1, "key": "w", "down": true}, {"t": 3, "key": "w", "down": false}])", "walk");
    ASSERT_TRUE(s.contains("player")) << s.dump();
    const json& p = s["player"];
    EXPECT_NEAR(p["position"][2].get<double>(), 12.0, 0.6) << p.dump();
    EXPECT_NEAR(p["position"][0].get<double>(), 0.0, 0.05);
    EXPECT_EQ(p["view"], "TrdPS");
    EXPECT_TRUE(p["grounded"].get<bool>());
    EXPECT_EQ(p["axisMove"], json::array({0.0, 0.0})) << "released at the end";
}

TEST(CharacterRun, AJumpPeaksAboutThreeUnitsUpAndLandsGrounded) {
    const std::string jump = R"([{"t": 1, "key": "space", "down": true}, {"t": 1.2, "key": "space", "down": false}])";
    // The take-off speed is sqrt(2 * 9.81 * 3) = 7.67, so the top comes 0.78 s after the press.
    json top = RunScene("character-test", 60 + 47, jump, "jumptop");
    ASSERT_TRUE(top.contains("player")) << top.dump();
    const double start = 0.87;  // the character's position above its feet
    EXPECT_NEAR(top["player"]["position"][1].get<double>() - start, 3.0, 0.3) << top["player"].dump();
    EXPECT_TRUE(top["player"]["isJump"].get<bool>());

    json landed = RunScene("character-test", 240, jump, "jumpland");
    EXPECT_NEAR(landed["player"]["position"][1].get<double>(), start, 0.05);
    EXPECT_TRUE(landed["player"]["grounded"].get<bool>());
    EXPECT_FALSE(landed["player"]["isJump"].get<bool>());
}

TEST(CourseRun, TheAutopilotFinishesTheOfflineCourseAndTheNextRunKeepsWhatItReached) {
    TempFolder data("autopilot");
    const auto state = data.path / "state.json";
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), {"--headless", "--scene", "2", "--dump-state", state.string()});
        RunResult r = RunProgram(BriskoPath(), args, data.path, std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return json::parse(ReadText(state), nullptr, false);
    };
    // At most ten minutes of game time; the run ends by itself once the course is won. A
    // script rides along: keys and the mouse do not take the course from the autopilot.
    const auto script = data.path / "along.json";
    WriteText(script, R"([{"t": 2, "key": "v", "down": true}, {"t": 2.1, "key": "v", "down": false},
                         {"t": 3, "mouseDelta": [40, 0]}, {"t": 4, "key": "v", "down": true},
                         {"t": 4.1, "key": "v", "down": false}])");
    json s = run({"--autopilot", "--input-script", script.string(), "--frames", std::to_string(60 * 600)});
    ASSERT_TRUE(s.contains("won")) << s.dump();
    EXPECT_TRUE(s["won"].get<bool>()) << s.dump();
    EXPECT_EQ(s["activeCheckpoint"], 10);
    EXPECT_GT(s["score"].get<int>(), 0);
    EXPECT_LT(s["time"].get<double>(), 600.0);
    EXPECT_EQ(s["overlay"], json::array({"won"}));
    const json& stored = s["availableCheckpoints"];
    ASSERT_EQ(stored.size(), 11u);
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_TRUE(stored[i].get<bool>()) << "checkpoint " << i;
    // 50 for each checkpoint after the start, and 150 for the finish besides.
    EXPECT_EQ(s["coins"], 50 * 10 + 150);

    json again = run({"--frames", "30"});
    EXPECT_EQ(again["availableCheckpoints"], stored);
    EXPECT_EQ(again["coins"], s["coins"]);
    EXPECT_FALSE(again["won"].get<bool>());
    EXPECT_EQ(again["lives"], 3);
}

TEST(CourseRun, TheDieScreensAdvertisementBringsThePlayerBack) {
    // Walk off the side of the start, die over the kill volume, press "watch an ad" (the
    // die screen's middle button: canvas (0, -70) from the centre of the window above the
    // banner's strip, 8% of 720 pixels; the scale is then 0.639).
    const std::string script = R"([{"t": 1, "key": "a", "down": true}, {"t": 3, "key": "a", "down": false},
                                   {"t": 5, "click": [640, 344]}])";
    json dead = RunScene("2", 290, script, "diead");
    EXPECT_TRUE(dead["isDead"].get<bool>()) << dead.dump();
    json watching = RunScene("2", 360, script, "diewatch");
    EXPECT_EQ(watching["overlay"], json::array({"adPlaying"}));
    json back = RunScene("2", 780, script, "dieback");
    EXPECT_FALSE(back["isDead"].get<bool>());
    EXPECT_EQ(back["lives"], 3) << "the advertisement, not a heart, paid for the return";
    EXPECT_NEAR(back["player"]["position"][1].get<double>(), 30.87, 0.05) << "back on the course";
}

TEST(CourseRun, TheOnlineCourseWithoutAServerSaysSoAndLeadsToTheMenu) {
    json alone = RunScene("BriskoLevelObstacleCourseNetwork", 60, "", "noserver");
    EXPECT_EQ(alone["scene"]["name"], "BriskoLevelObstacleCourseNetwork");
    EXPECT_TRUE(alone["serverNeeded"].get<bool>()) << alone.dump();
    // The notice's "Menu" button: 60 canvas units below the centre, at a scale of 2/3.
    json back = RunScene("BriskoLevelObstacleCourseNetwork", 120, R"([{"t": 1, "click": [640, 320]}])", "noserverback");
    EXPECT_EQ(back["scene"]["name"], "BriskoMenu");
    EXPECT_FALSE(back["serverNeeded"].get<bool>());
    json offline = RunScene("2", 30, "", "offlinecourse");
    EXPECT_FALSE(offline["serverNeeded"].get<bool>());
}
