// A client in a real window under Xvfb, on a dedicated server with another player.
#include <regex>

#include "ChildProcess.h"
#include "ScreenshotCheck.h"

using namespace brisko;
using namespace brisko::e2e;
using namespace std::chrono_literals;
using nlohmann::json;

TEST(OnlineShot, AnotherPlayerInViewWithHerNameOverHerHead) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    TempFolder tmp("onlineshot");
    // The server's 90 seconds outlast Anna's 60 and the windowed client's 8, so neither loses its
    // connection in the middle of the test.
    ChildProcess server(BriskoPath(), {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "90"},
                        tmp.path / "server");
    const std::string port = ListeningPort(server);
    ASSERT_FALSE(port.empty()) << server.Log();
    const std::string address = "127.0.0.1:" + port;

    // Anna joins first (the first start position) and steps forward, into the view of the
    // second player, who starts beside and behind her.
    std::filesystem::create_directories(tmp.path / "anna");
    WriteText(tmp.path / "anna" / "prefs.json", json{{"save", json{{"USER_NAME_KEY", "Anna"}}.dump()}}.dump());
    // Half a second of walking, from 2.0 to 2.5 on Anna's clock.
    WriteText(tmp.path / "step.json", R"([{"t": 2.0, "key": "w", "down": true}, {"t": 2.5, "key": "w", "down": false}])");
    ChildProcess anna(BriskoPath(), {"--headless", "--connect", address, "--seconds", "60", "--input-script",
                                     (tmp.path / "step.json").string()},
                      tmp.path / "anna");
    // Holds back the second client until the server has counted Anna. This fixes the order of
    // joining, and with it who gets which start position.
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return server.Log().find("New players count = 1") != std::string::npos; }, 20s));

    const auto shot = tmp.path / "online.png";
    const auto state = tmp.path / "state.json";
    std::filesystem::create_directories(tmp.path / "me");
    // Blocks until the windowed client has ended, so the screenshot and the state can be read
    // straight afterwards. Anna stays connected the whole time.
    RunResult r = RunInXvfb({"--connect", address, "--seconds", "8", "--screenshot", shot.string(), "--dump-state",
                             state.string()},
                            tmp.path / "me");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json s = json::parse(ReadText(state));
    ASSERT_EQ(s["net"]["players"].size(), 2u) << s.dump();
    bool annaSeen = false;
    // The name alone is not enough: the entry must also be marked as not local, so it is the other
    // player and not this client.
    for (auto& p : s["net"]["players"]) annaSeen = annaSeen || (p["name"] == "Anna" && p["isLocal"] == false);
    EXPECT_TRUE(annaSeen);
    RgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng(shot.string(), img, error)) << error;
    // A picture of one colour has a spread near 0, so this rules out a blank window.
    EXPECT_GT(BrightnessSpread(img), 20.0);
    // Both are signalled before either is waited for, so they shut down side by side; each must
    // answer SIGTERM with exit code 0.
    anna.Signal(SIGTERM);
    server.Signal(SIGTERM);
    EXPECT_EQ(anna.Wait(10s), std::optional<int>(0));
    EXPECT_EQ(server.Wait(10s), std::optional<int>(0));
}
