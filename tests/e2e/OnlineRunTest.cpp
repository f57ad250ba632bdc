// Online play as separate programs on loopback: a dedicated server and two clients.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "ChildProcess.h"

using namespace brisko::e2e;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {


// Returns a copy of the first entry with this name, so the result outlives the state it came from,
// and nullopt when no entry matches. The state is const, so "net" and "players" must already be
// there: a lookup adds nothing.
std::optional<json> PlayerNamed(const json& state, const std::string& name) {
    for (auto& p : state["net"]["players"])
        if (p["name"] == name) return p;
    return std::nullopt;
}

// Straight-line distance between two JSON arrays of three numbers. For [0, 0, 1] and [0, 0.3, 1.4]
// the squares sum to 0.09 + 0.16 = 0.25, which gives 0.5.
float Distance(const json& a, const json& b) {
    float d = 0;
    for (int i = 0; i < 3; ++i) d += std::pow(a[i].get<float>() - b[i].get<float>(), 2.0f);
    return std::sqrt(d);
}

// Must run before the client starts. The value under "save" is a string that itself holds JSON, so
// the inner object is dumped first and the outer dump escapes it.
void SeedName(const std::filesystem::path& dir, const std::string& name) {
    std::filesystem::create_directories(dir);
    WriteText(dir / "prefs.json", json{{"save", json{{"USER_NAME_KEY", name}}.dump()}}.dump());
}

}  // namespace

TEST(OnlineRun, TwoClientsSeeEachOtherThroughADedicatedServer) {
    TempFolder tmp("online");
    // Port 0 asks for any free port, so parallel runs do not collide; the clients need the number
    // the server really got.
    ChildProcess server(BriskoPath(),
                        {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "60", "--dump-state",
                         (tmp.path / "server.json").string()},
                        tmp.path / "server");
    const std::string port = ListeningPort(server);
    ASSERT_FALSE(port.empty()) << server.Log();
    EXPECT_TRUE(std::filesystem::exists(tmp.path / "server" / "server.cfg")) << "a missing server.cfg is written";
    const std::string address = "127.0.0.1:" + port;

    SeedName(tmp.path / "b", "Boris");
    // Boris is the observer: his 50 seconds outlast Anna's 12, so he is still there when she
    // leaves.
    ChildProcess b(BriskoPath(), {"--headless", "--connect", address, "--seconds", "50", "--dump-state",
                                  (tmp.path / "b.json").string()},
                   tmp.path / "b");
    SeedName(tmp.path / "a", "Anna");
    // One second of walking, from 5 to 6 on Anna's clock, after a pause for both clients to join.
    WriteText(tmp.path / "walk.json", R"([{"t": 5.0, "key": "w", "down": true}, {"t": 6.0, "key": "w", "down": false}])");
    ChildProcess a(BriskoPath(), {"--headless", "--connect", address, "--seconds", "12", "--input-script",
                                  (tmp.path / "walk.json").string(), "--dump-state", (tmp.path / "a.json").string()},
                   tmp.path / "a");

    // Both are in: Boris sees Anna by name.
    for (ChildProcess* p : {&a, &b})
        ASSERT_TRUE(ChildProcess::PollUntil([&] { return p->Log().find("Connecting to") != std::string::npos; }, 20s));
    // Kept outside the lambda so that the checks after the poll look at the very state that
    // satisfied it.
    std::optional<json> seen;
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        seen = StateNow(b, tmp.path / "b.json");
        return seen && PlayerNamed(*seen, "Anna") && PlayerNamed(*seen, "Boris");
    }, 20s)) << b.Log() << a.Log();
    EXPECT_EQ((*seen)["net"]["role"], "client");
    EXPECT_EQ((*seen)["scene"]["name"], "BriskoLevelObstacleCourseNetwork");

    // Anna walks: Boris sees her walking.
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        // One snapshot with her moving is enough, but the key is down for a single second: slow
        // steps added before this poll could make it miss the walk.
        auto s = StateNow(b, tmp.path / "b.json");
        auto anna = s ? PlayerNamed(*s, "Anna") : std::nullopt;
        return anna && (*anna)["moving"] == true;
    }, 10s)) << "Boris never saw Anna walking";

    // Once she stands, Boris shows her where she says she is.
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        auto own = StateNow(a, tmp.path / "a.json");
        // She also stands still before the walk, so the time condition is needed: past 7.0 the key
        // has been up for a second.
        return own && own->contains("player") && !(*PlayerNamed(*own, "Anna"))["moving"].get<bool>() &&
               (*own)["time"].get<double>() > 7.0;
    }, 15s));
    // Read once and kept as the fixed reference, which holds because Anna no longer moves while
    // Boris's view catches up.
    auto own = StateNow(a, tmp.path / "a.json");
    ASSERT_TRUE(own);
    EXPECT_GT((*own)["player"]["position"][2].get<float>(), -2.0f) << "Anna walked forward";
    // Starts huge so that the poll cannot pass before Anna is found; the last value measured goes
    // into the failure message.
    float gap = 1e9f;
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        auto there = StateNow(b, tmp.path / "b.json");
        auto annaThere = there ? PlayerNamed(*there, "Anna") : std::nullopt;
        if (annaThere) gap = Distance((*own)["player"]["position"], (*annaThere)["position"]);
        return gap < 0.5f;
    }, 3s)) << "Boris shows Anna " << gap << " units away from where she is";
    // Taken while Anna's run still lasts. Two means the clients alone: the dedicated server does
    // not count itself.
    auto count = StateNow(server, tmp.path / "server.json");
    ASSERT_TRUE(count);
    EXPECT_EQ((*count)["net"]["playerCount"], 2);

    // Anna's run ends: within two seconds she is gone for Boris and the server.
    ASSERT_EQ(a.Wait(15s), std::optional<int>(0)) << a.Log();
    // Two seconds plus half a second of slack for polling. Both views must agree in the same pass.
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        auto s = StateNow(b, tmp.path / "b.json");
        auto c = StateNow(server, tmp.path / "server.json");
        return s && c && !PlayerNamed(*s, "Anna") && (*c)["net"]["playerCount"] == 1;
    }, 2500ms));

    // The server stops on SIGTERM, writes its state and says why; Boris sees the disconnect.
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(10s), std::optional<int>(0)) << server.Log();
    EXPECT_NE(server.Log().find("stopped by SIGTERM"), std::string::npos);
    // Boris must still be running here, since he has to report the lost connection himself.
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        auto s = StateNow(b, tmp.path / "b.json");
        return s && (*s)["net"]["connected"] == false;
    }, 5s));
    b.Signal(SIGTERM);
    EXPECT_EQ(b.Wait(10s), std::optional<int>(0));
}

TEST(OnlineRun, AMalformedServerConfigurationIsAClearError) {
    TempFolder tmp("badcfg");
    std::filesystem::create_directories(tmp.path);
    WriteText(tmp.path / "server.cfg", R"({"port": "many"})");
    RunResult r = RunProgram(BriskoPath(), {"--server", "--seconds", "1"}, tmp.path, 30s);
    // Any non-zero code will do; the two message checks below tie the failure to this file and
    // this key.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("server.cfg"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"port\" must be a whole number"), std::string::npos) << r.output;
    // A missing file is written with content, but a malformed one must not be replaced, or the
    // user's edits would be lost.
    EXPECT_EQ(ReadText(tmp.path / "server.cfg"), R"({"port": "many"})") << "the file is left as it was";
}
