// Widgets answer input-script clicks in a headless run: the click goes through the
// button's click event and its scene-wired calls.
#include "RunBrisko.h"

using namespace brisko::e2e;
using nlohmann::json;

TEST(WidgetClick, AScriptedClickOnADemoButtonRunsItsWiredCalls) {
    TempFolder data("click");
    const auto state = data.path / "state.json", script = data.path / "click.json";
    // The demo's bottom-left button (canvas 40,40 size 320x90) in the default 1280x720 window
    // is at 27..240 x 27..87 pixels; a click off it changes nothing.
    {
        std::ofstream out(script);
        out << R"([{"t": 0.1, "click": [130, 55]}, {"t": 0.2, "click": [130, 55]}, {"t": 0.3, "click": [600, 55]}])";
    }
    RunResult r = RunProgram(BriskoPath(),
                             {"--headless", "--scene", "demo", "--frames", "30", "--input-script", script.string(),
                              "--dump-state", state.string()},
                             data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Half a second in, before the demo narrator pays anything: two clicks of +5.
    EXPECT_EQ(json::parse(ReadText(state))["coins"], 10) << r.output;
}
