/*
 * Plays timed key events from a JSON file into the headless program and reads the effect back from
 * the "input" part of its state file. The InputCheck scene records the move value, its greatest
 * length and the phases its listener saw. Scripts that cannot be used must end the run with exit
 * code 2 and a message naming the cause.
 */
#include "RunBrisko.h"

using namespace brisko::e2e;
using nlohmann::json;

TEST(InputScriptRun, HeldWAndDReachTheWiredListenerAsADiagonalOfLength1414) {
    TempFolder data("input");
    const auto script = data.path / "script.json";
    const auto state = data.path / "state.json";
    WriteText(script, R"([{"t": 0, "key": "w", "down": true}, {"t": 0.1, "key": "d", "down": true}])");
    // At sixty frames a second, 30 frames cover 0.5 s, so the press at 0.1 s falls well inside the
    // run.
    RunResult r = RunProgram(BriskoPath(),
                             {"--headless", "--scene", "InputCheck", "--frames", "30", "--input-script", script.string(),
                              "--dump-state", state.string()},
                             data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json s = json::parse(ReadText(state), nullptr, false);
    ASSERT_TRUE(s.is_object()) << ReadText(state);
    ASSERT_TRUE(s.contains("input")) << s.dump();
    const json& in = s["input"];
    // The diagonal is (1,1) with length sqrt(1 + 1) = 1.41421: the two keys add up and the result
    // is not scaled back to length 1.
    EXPECT_NEAR(in["moveLength"].get<double>(), 1.41421, 1e-4) << in.dump();
    EXPECT_EQ(in["move"], json::array({1.0, 1.0}));
    // W alone first, then W and D: started, performed (0,1), performed (1,1).
    EXPECT_EQ(in["phases"], json::array({"Started", "Performed", "Performed"}));
}

TEST(InputScriptRun, ReleasedKeysCancelTheMoveAtTheirTime) {
    TempFolder data("release");
    const auto script = data.path / "script.json";
    const auto state = data.path / "state.json";
    WriteText(script, R"([{"t": 0, "key": "w", "down": true}, {"t": 0, "key": "d", "down": true},
                      {"t": 0.25, "key": "w", "down": false}, {"t": 0.25, "key": "d", "down": false}])");
    RunResult r = RunProgram(BriskoPath(),
                             {"--headless", "--scene", "InputCheck", "--frames", "30", "--input-script", script.string(),
                              "--dump-state", state.string()},
                             data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const json in = json::parse(ReadText(state))["input"];
    // The greatest length proves that the keys did act before 0.25 s. The final length of 0 alone
    // would also fit a run in which no key arrived.
    EXPECT_NEAR(in["maxMoveLength"].get<double>(), 1.41421, 1e-4) << in.dump();
    EXPECT_EQ(in["moveLength"].get<double>(), 0.0);
    // Just the last phase is compared, which leaves open how many steps come before it.
    EXPECT_EQ(in["phases"].back(), "Canceled");
}

TEST(InputScriptRun, ABadScriptStopsTheRunWithTheEntryNamed) {
    TempFolder data("badscript");
    const auto script = data.path / "script.json";
    WriteText(script, R"([{"t": 0, "key": "w", "down": true}, {"t": 0.1, "key": "jump", "down": true}])");
    RunResult r = RunProgram(BriskoPath(), {"--headless", "--frames", "1", "--input-script", script.string()}, data.path);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    // Entries are counted from 0, so "event 1" is the second one, with the key "jump".
    EXPECT_NE(r.output.find("event 1: unknown key \"jump\""), std::string::npos) << r.output;

    // The file none.json is never written, so this run fails on opening the script rather than on
    // its contents.
    RunResult missing = RunProgram(BriskoPath(), {"--headless", "--frames", "1", "--input-script",
                                                  (data.path / "none.json").string()},
                                   data.path);
    EXPECT_EQ(missing.exitCode, 2) << missing.output;
    EXPECT_NE(missing.output.find("cannot open"), std::string::npos) << missing.output;
}
