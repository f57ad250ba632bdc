/*
 * Starts the game program, mostly without a window, and judges it from outside: by its exit code,
 * its printed output and the JSON files a run leaves in a temporary data folder. The folder
 * carries a player's progress, so runs given the same one see each other's save, and tests that
 * need a first start take a new one. A run has to end before its state dump is read, and its exit
 * code is asserted first wherever the dump matters. The names a new player may get are read from
 * the menu scene, not repeated here.
 */
#include <functional>
#include <set>

#include "RunBrisko.h"

#include <cmath>
#include <map>

using namespace brisko::e2e;
using nlohmann::json;

namespace {
// The default names of the menu's name panel, read from the scene.
std::set<std::string> MenuDefaultNames() {
    std::set<std::string> names;
    json scene = json::parse(ReadText(std::filesystem::path(BRISKO_ASSETS_DIR) / "scenes" / "BriskoMenu.json"));
    // A std::function because the lambda calls itself, which needs a named type declared first. It
    // goes through an object's components, then its children; a missing list counts as empty, so
    // leaf objects end the recursion.
    std::function<void(const json&)> walk = [&](const json& o) {
        for (const json& c : o.value("components", json::array()))
            if (c.value("type", "") == "PlayerNameToPref")
                for (const json& n : c["_names"]) names.insert(n.get<std::string>());
        for (const json& ch : o.value("children", json::array())) walk(ch);
    };
    for (const json& o : scene["objects"]) walk(o);
    return names;
}
}  // namespace

// Values that may differ between first starts (look, platform, name) are taken out of the save
// step by step, so what remains can be compared whole: an unexpected extra key fails the test too.
TEST(HeadlessRun, FirstStartStoresTheFreshRecordAndTheStateFile) {
    TempFolder data("headless");
    const auto state = data.path / "state.json";
    RunResult r = RunProgram(BriskoPath(), {"--headless", "--scene", "0", "--frames", "5", "--dump-state", state.string()},
                             data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    json prefs = json::parse(ReadText(data.path / "prefs.json"), nullptr, false);
    ASSERT_TRUE(prefs.is_object()) << ReadText(data.path / "prefs.json");
    // The menu's shop makes the first-start look at once and saves it with the record.
    json save = json::parse(prefs.value("save", ""), nullptr, false);
    ASSERT_TRUE(save.is_object()) << prefs.dump();
    // JSON text nested inside JSON text: prefs.json holds the save as a string, and the save holds
    // the look as a string. A missing key yields "", which parses to a discarded value instead of
    // throwing, so the check below fails with a message.
    json skin = json::parse(save.value("USER_SKIN_KEY", ""), nullptr, false);
    EXPECT_TRUE(skin.is_object() && skin["hairs"].size() == 8) << save.dump();
    save.erase("USER_SKIN_KEY");
    // Dropped without a check, so neither its value nor its absence affects the comparison.
    save.erase("platform");
    // The menu's name panel gives a first-start player one of its default names at once.
    const std::string name = save.value("USER_NAME_KEY", "");
    EXPECT_TRUE(MenuDefaultNames().count(name)) << "a default name, got \"" << name << "\"";
    save.erase("USER_NAME_KEY");
    // A first look that happens to own the dog hat (hair 4) has the free offer taken.
    const int peselOwned = skin.is_object() && skin["hairs"].size() > 4 && skin["hairs"][4] == true ? 1 : 0;
    json expected = json::parse(R"({"askAuthorize":0,"askReject":0,"checkpoints":"","coins":0,"freeskin":0,)"
                                R"("language":"ru"})");
    expected["freeskin"] = peselOwned;
    EXPECT_EQ(save, expected) << skin.dump();

    json s = json::parse(ReadText(state), nullptr, false);
    ASSERT_TRUE(s.is_object()) << ReadText(state);
    EXPECT_EQ(s["frame"], 5);
    // No frame rate is passed, so this also pins the default step: 5 frames at 60 a second are
    // about 0.0833 s.
    EXPECT_NEAR(s["time"].get<double>(), 5.0 / 60, 1e-9);
    EXPECT_EQ(s["scene"]["index"], 0);
    EXPECT_EQ(s["coins"], 0);
}

TEST(HeadlessRun, CoinsEarnedInOneRunAreThereInTheNext) {
    TempFolder data("carry");
    const auto state = data.path / "state.json";
    const std::vector<std::string> demo = {"--headless", "--scene", "1", "--frames", "600", "--dump-state", state.string()};
    RunResult first = RunProgram(BriskoPath(), demo, data.path);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // Read before the second run, which writes its dump to the same path.
    const int earned = json::parse(ReadText(state))["coins"].get<int>();
    // With nothing earned, the comparison at the end would hold as 0 == 0 and prove nothing.
    EXPECT_GT(earned, 0) << first.output;

    RunResult second = RunProgram(BriskoPath(),
                                  {"--headless", "--scene", "0", "--frames", "5", "--dump-state", state.string()}, data.path);
    // Must stop here on failure: the first run's dump could still be in place and would match.
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(json::parse(ReadText(state))["coins"], earned);
}

TEST(HeadlessRun, BadCommandLinesAndBrokenSavesAreReportedClearly) {
    TempFolder data("bad");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--frames", "many"}, "--frames needs a whole number"},
        {{"--scene"}, "--scene needs a value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--headless", "--scene", "NoSuchScene", "--frames", "1"}, "NoSuchScene"},
    };
    // Both parts count: a nonzero exit code and a message naming the trouble.
    for (const Case& c : cases) {
        RunResult r = RunProgram(BriskoPath(), c.args, data.path);
        EXPECT_NE(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }

    // A broken preferences file is set aside, not lost, and the game still starts.
    std::ofstream(data.path / "prefs.json") << "{\"save\": \"{broken";
    RunResult r = RunProgram(BriskoPath(), {"--headless", "--scene", "0", "--frames", "2"}, data.path);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Only part of the file name is looked for, so the rest of it may change freely.
    bool keptAside = false;
    for (auto& e : std::filesystem::directory_iterator(data.path))
        if (e.path().filename().string().find("corrupt") != std::string::npos) keptAside = true;
    EXPECT_TRUE(keptAside) << r.output;
}

// What the program says about a run it cannot do as asked.
TEST(HeadlessRun, TheProgramSaysWhatItCannotDo) {
    TempFolder data("messages");
    RunResult help = RunProgram(BriskoPath(), {"--help"}, data.path);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* s : {"--autopilot", "--map-picture", "0  BriskoMenu", "2  BriskoLevelObstacleCourse"})
        EXPECT_NE(help.output.find(s), std::string::npos) << s << "\n" << help.output;

    RunResult pilot = RunProgram(BriskoPath(), {"--headless", "--scene", "0", "--autopilot", "--frames", "200"}, data.path);
    EXPECT_EQ(pilot.exitCode, 0) << pilot.output;
    EXPECT_NE(pilot.output.find("has no course and character to drive"), std::string::npos) << pilot.output;

    // A window with no display: said, and a failure.
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    RunResult window = RunProgram(BriskoPath(), {"--frames", "5"}, data.path);
    // Put back for later tests in this process. A variable that was unset or empty stays unset.
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_NE(window.exitCode, 0) << window.output;
    EXPECT_NE(window.output.find("no display"), std::string::npos) << window.output;
}

// The same walk and jump, seen on displays of 30, 60 and 144 frames a second: the game
// moves by the time that passed, not by the frames drawn.
TEST(HeadlessRun, TheGameMovesAtTheSameSpeedAtAnyFrameRate) {
    std::map<int, json> ends;
    for (int hz : {30, 60, 144}) {
        TempFolder data("rate");
        const auto script = data.path / "walk.json";
        const auto state = data.path / "state.json";
        // W is held from 1.0 to 2.5 s with a jump at 1.5 s, leaving 1.5 s after its release before
        // the run ends.
        WriteText(script, R"([{"t": 1.0, "key": "w", "down": true}, {"t": 1.5, "key": "space", "down": true},
                              {"t": 1.6, "key": "space", "down": false}, {"t": 2.5, "key": "w", "down": false}])");
        // The frame count grows with the rate, so each run covers 4 game seconds: 120 frames at
        // 30, 240 at 60, 576 at 144.
        RunResult r = RunProgram(BriskoPath(), {"--headless", "--scene", "2", "--frame-rate", std::to_string(hz), "--frames",
                                                std::to_string(hz * 4), "--input-script", script.string(),
                                                "--dump-state", state.string()},
                                 data.path);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        ends[hz] = json::parse(ReadText(state));
        EXPECT_NEAR(ends[hz]["time"].get<double>(), 4.0, 1e-6) << hz;
    }
    const auto& reference = ends[60]["player"]["position"];
    // Distance along z from -3: an end at z = 1 gives 4 and passes, z = -1 gives 2 and fails.
    // Without it, characters that never moved would agree at all rates.
    EXPECT_GT(std::abs(reference[2].get<float>() + 3.0f), 3.0f) << "the walk went somewhere: " << reference;
    for (int hz : {30, 144})
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(ends[hz]["player"]["position"][axis].get<float>(), reference[axis].get<float>(), 0.05f)
                << hz << " frames a second: " << ends[hz]["player"]["position"] << " against " << reference;
}
