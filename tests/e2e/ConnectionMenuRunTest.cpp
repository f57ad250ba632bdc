// The menu's server list and connection attempts in the whole program, with a server
// directory on loopback served by the test.
#include "ScreenshotCheck.h"
#include "tests/engine/http/TestHttpServer.h"

using namespace brisko;
using namespace brisko::e2e;
using nlohmann::json;

namespace {

json ReadState(const std::filesystem::path& file) { return json::parse(ReadText(file), nullptr, false); }

TEST(ConnectionMenuRun, TheWindowShowsTwoServersWithTheirCounts) {
    ASSERT_TRUE(std::filesystem::exists(kXvfbRun)) << "xvfb-run is missing (package xvfb)";
    test::TestHttpServer directory;
    ASSERT_TRUE(directory.ok());
    directory.Route("/servers", test::Reply(200, R"([
        {"name": "server", "localenames": {"en": "Moscow"}, "addr": "127.0.0.1", "port": "7801", "players": "3"},
        {"name": "Europe", "addr": "127.0.0.1", "port": "7802", "players": "12"}])",
                                                "application/json"));
    TempFolder data("serverlist");
    const auto shot = data.path / "serverlist.png";
    const auto state = data.path / "state.json";
    RunResult r = RunInXvfb({"--frames", "30", "--directory", directory.Url("/servers"), "--screenshot", shot.string(),
                             "--dump-state", state.string()},
                            data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    json s = ReadState(state);
    ASSERT_TRUE(s.contains("menu")) << s.dump();
    EXPECT_EQ(s["menu"]["servers"],
              json::parse(R"([{"name": "Сервер", "fullness": "3/300", "addr": "127.0.0.1:7801"},
                              {"name": "Europe", "fullness": "12/300", "addr": "127.0.0.1:7802"}])"))
        << r.output;
    RgbaImage img;
    std::string error;
    ASSERT_TRUE(ReadPng(shot.string(), img, error)) << error;
    // Two server buttons in the list's blue: 2 x 480x64 window pixels, less their labels.
    EXPECT_GT(CountHue(img, Color{0x2F / 255.0f, 0x6F / 255.0f, 0xD6 / 255.0f, 1}), 2u * 480 * 64 / 2);
    // Kept beside the test program for a person to look at.
    std::filesystem::create_directories(BRISKO_TEST_OUTPUT_DIR);
    std::filesystem::copy_file(shot, std::filesystem::path(BRISKO_TEST_OUTPUT_DIR) / "serverlist.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST(ConnectionMenuRun, PressingPlayOnlineTriesEveryServerAndEndsOnTheErrorPanel) {
    test::TestHttpServer directory;
    ASSERT_TRUE(directory.ok());
    const std::string a = std::to_string(test::TestHttpServer::RefusedPort());
    const std::string b = std::to_string(test::TestHttpServer::RefusedPort());
    directory.Route("/servers", test::Reply(200, "[{\"name\": \"A\", \"addr\": \"127.0.0.1\", \"port\": \"" + a +
                                                     "\"}, {\"name\": \"B\", \"addr\": \"127.0.0.1\", \"port\": \"" + b + "\"}]",
                                            "application/json"));
    TempFolder data("menufail");
    const auto script = data.path / "press.json";
    const auto state = data.path / "state.json";
    // "Hidden" names no shown button: skipped, and the script goes on.
    WriteText(script, R"([{"t": 1.0, "press": "Hidden"}, {"t": 2.0, "press": "PlayOnline"}])");
    // Paced in real time (300 frames at 60 a second): the refusals take wall-clock time,
    // which a run as fast as it can go may outpace on a busy machine.
    RunResult r = RunProgram(BriskoPath(),
                             {"--headless", "--frames", "300", "--seconds", "10", "--directory", directory.Url("/servers"),
                              "--input-script", script.string(), "--dump-state", state.string()},
                             data.path);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("no shown button Hidden to press"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pressed PlayOnline"), std::string::npos) << r.output;
    json s = ReadState(state);
    ASSERT_TRUE(s.contains("menu")) << s.dump();
    EXPECT_EQ(s["scene"]["index"], 0);
    EXPECT_EQ(s["menu"]["queued"], 0) << "both servers were tried";
    EXPECT_EQ(s["menu"]["failed"], true) << r.output;
    EXPECT_EQ(s["menu"]["waiting"], false);
    EXPECT_EQ(s["menu"]["seconds"], 0);
}

}  // namespace
