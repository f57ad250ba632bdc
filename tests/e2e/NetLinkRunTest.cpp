// Online play over bad links, as separate programs on test hosts (network namespaces made
// and removed by scripts/testhosts.sh): a player cut off by a partition is dropped by the
// server and the others, comes back when the link does, and past the reconnect limit is
// back in the menu with its coins; a server restart under two players brings both back.
// Needs root and network namespaces; where they cannot be made the tests say why and skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

#include "ChildProcess.h"

using namespace brisko::e2e;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kScript = std::string(BRISKO_ASSETS_DIR) + "/../scripts/testhosts.sh";
const std::string kServerAddress = "10.241.0.1";

std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return {-1, "cannot run " + command};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The test's own hosts: made in the constructor, removed in the destructor (also when the
// test fails), under a name of this process.
class TestHosts {
public:
    explicit TestHosts(int clients) : _name("bk" + std::to_string(::getpid() % 1000000)) {
        auto [rc, why] = Shell(kScript + " check");
        if (rc != 0) {
            _unavailable = why.empty() ? "test hosts cannot be made here" : why;
            return;
        }
        Shell(kScript + " down " + _name);
        auto [up, out] = Shell(kScript + " up " + _name + " " + std::to_string(clients));
        if (up != 0) _unavailable = "the test hosts did not come up: " + out;
        _made = true;
    }
    ~TestHosts() {
        if (_made) Shell(kScript + " down " + _name);
    }
    const std::string& unavailable() const { return _unavailable; }
    bool Link(const std::string& host, const std::string& profile) {
        return Shell(kScript + " link " + _name + " " + host + " " + profile).first == 0;
    }
    bool Partition(const std::string& host, bool on) {
        return Shell(kScript + " partition " + _name + " " + host + (on ? " on" : " off")).first == 0;
    }
    /// The game on a host, as a child process.
    std::unique_ptr<ChildProcess> Start(const std::string& host, std::vector<std::string> args,
                                        const std::filesystem::path& dataDir) {
        std::vector<std::string> all = {"run", _name, host, BriskoPath()};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<ChildProcess>(kScript, all, dataDir);
    }

private:
    std::string _name;
    std::string _unavailable;
    bool _made = false;
};

std::optional<json> PlayerNamed(const json& state, const std::string& name) {
    for (auto& p : state["net"]["players"])
        if (p["name"] == name) return p;
    return std::nullopt;
}

void Seed(const std::filesystem::path& dir, const std::string& name, int coins) {
    std::filesystem::create_directories(dir);
    WriteText(dir / "prefs.json", json{{"save", json{{"USER_NAME_KEY", name}, {"coins", coins}}.dump()}}.dump());
}

std::unique_ptr<ChildProcess> StartServer(TestHosts& hosts, const std::filesystem::path& dir, int seconds) {
    auto server = hosts.Start("server",
                              {"--server", "--port", "7777", "--bind", kServerAddress, "--seconds", std::to_string(seconds),
                               "--dump-state", (dir / "state.json").string()},
                              dir);
    const bool up = ChildProcess::PollUntil(
        [&] { return server->Log().find("listening on " + kServerAddress + ":7777") != std::string::npos; }, 20s);
    EXPECT_TRUE(up) << server->Log();
    return server;
}

std::unique_ptr<ChildProcess> StartClient(TestHosts& hosts, const std::string& host, const std::filesystem::path& dir,
                                          int seconds, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--headless", "--connect", kServerAddress + ":7777", "--seconds", std::to_string(seconds),
                                     "--dump-state", (dir / "state.json").string(), "--trace-players",
                                     (dir / "trace.txt").string()};
    args.insert(args.end(), more.begin(), more.end());
    auto client = hosts.Start(host, args, dir);
    // Asked for its state only once it is up: before, the request would end it.
    const bool up = ChildProcess::PollUntil([&] { return client->Log().find("Connecting to") != std::string::npos; }, 20s);
    EXPECT_TRUE(up) << client->Log();
    return client;
}

std::optional<json> State(ChildProcess& p) { return StateNow(p, p.dataDir() / "state.json"); }

bool InCourseWith(ChildProcess& p, const std::vector<std::string>& names) {
    auto s = State(p);
    if (!s || (*s)["scene"]["name"] != "BriskoLevelObstacleCourseNetwork" || (*s)["net"]["connected"] != true) return false;
    for (const auto& n : names)
        if (!PlayerNamed(*s, n)) return false;
    return true;
}

// One player's positions over time, from a --trace-players file.
struct Track {
    std::vector<double> t;
    std::vector<std::array<float, 3>> at;
    std::array<float, 3> At(double when) const {  // linear between samples
        auto it = std::lower_bound(t.begin(), t.end(), when);
        if (it == t.begin()) return at.front();
        if (it == t.end()) return at.back();
        const size_t i = static_cast<size_t>(it - t.begin());
        const double f = (when - t[i - 1]) / std::max(t[i] - t[i - 1], 1e-9);
        std::array<float, 3> p;
        for (int k = 0; k < 3; ++k) p[k] = at[i - 1][k] + static_cast<float>(f) * (at[i][k] - at[i - 1][k]);
        return p;
    }
};

float Gap(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float d = 0;
    for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(d);
}

Track ReadTrack(const std::filesystem::path& file, const std::string& name, bool local) {
    Track track;
    std::istringstream in(ReadText(file));
    std::string line;
    while (std::getline(in, line)) {
        double t;
        int isLocal;
        float x, y, z;
        char who[64] = {};
        if (std::sscanf(line.c_str(), "%lf %d %f %f %f %63s", &t, &isLocal, &x, &y, &z, who) != 6) continue;
        if (who != name || (isLocal == 1) != local) continue;
        if (!track.t.empty() && t <= track.t.back()) continue;
        track.t.push_back(t);
        track.at.push_back({x, y, z});
    }
    return track;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Three players on the "mobile" profile. Anna's link is cut for 10 s: the server and the
// others drop her within the liveness timeout, she shows "reconnecting", and she is back,
// by name, for everyone once the link is; cut for 40 s, she is back in the menu with a
// message and her coins.
TEST(NetLinkRun, APartitionedPlayerGoesComesBackAndPastTheLimitKeepsItsCoins) {
    TestHosts hosts(3);
    if (!hosts.unavailable().empty()) GTEST_SKIP() << "no test hosts: " << hosts.unavailable();
    for (const char* c : {"c1", "c2", "c3"}) ASSERT_TRUE(hosts.Link(c, "mobile"));
    TempFolder tmp("netlink");
    auto server = StartServer(hosts, tmp.path / "server", 150);
    Seed(tmp.path / "anna", "Anna", 120);
    Seed(tmp.path / "boris", "Boris", 0);
    Seed(tmp.path / "vera", "Vera", 0);
    // Anna walks forward and back twice, from 14 s into her run.
    WriteText(tmp.path / "walk.json", R"([{"t": 14.0, "key": "w", "down": true}, {"t": 15.5, "key": "w", "down": false},
        {"t": 15.55, "key": "s", "down": true}, {"t": 17.0, "key": "s", "down": false},
        {"t": 17.05, "key": "w", "down": true}, {"t": 18.5, "key": "w", "down": false},
        {"t": 18.55, "key": "s", "down": true}, {"t": 20.0, "key": "s", "down": false}])");
    auto anna = StartClient(hosts, "c1", tmp.path / "anna", 140, {"--input-script", (tmp.path / "walk.json").string()});
    auto boris = StartClient(hosts, "c2", tmp.path / "boris", 140);
    auto vera = StartClient(hosts, "c3", tmp.path / "vera", 140);
    const std::vector<std::string> everyone = {"Anna", "Boris", "Vera"};
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return InCourseWith(*boris, everyone) && InCourseWith(*vera, everyone); }, 40s))
        << boris->Log() << anna->Log();
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        auto s = State(*server);
        return s && (*s)["net"]["playerCount"] == 3;
    }, 10s));

    // While Anna walks, the others show her as little behind as the link allows and
    // never jumping: compared over the machine's one clock, trace against trace.
    std::optional<json> annaState;
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        annaState = State(*anna);
        return annaState && (*annaState)["time"].get<double>() > 21.0;
    }, 40s));
    const Track walked = ReadTrack(tmp.path / "anna" / "trace.txt", "Anna", true);
    ASSERT_GT(walked.t.size(), 60u);
    // Her walk: from the first to the last frame she moved.
    double from = -1, to = -1, speed = 0;
    for (size_t i = 1; i < walked.t.size(); ++i) {
        const float step = Gap(walked.at[i], walked.at[i - 1]);
        ASSERT_LT(step, 0.5f) << "Anna's own walk jumps at " << walked.t[i];
        speed = std::max(speed, step / std::max(walked.t[i] - walked.t[i - 1], 1e-3));
        if (step > 0.02f) {
            if (from < 0) from = walked.t[i];
            to = walked.t[i];
        }
    }
    ASSERT_GT(to - from, 4.0) << "Anna did not walk";
    for (ChildProcess* watcher : {boris.get(), vera.get()}) {
        const std::string viewer = watcher == boris.get() ? "boris" : "vera";
        SCOPED_TRACE(viewer);
        const std::optional<json> viewerState = State(*watcher);
        ASSERT_TRUE(viewerState);
        const Track shown = ReadTrack(tmp.path / viewer / "trace.txt", "Anna", false);
        std::vector<size_t> during;
        for (size_t i = 1; i < shown.t.size(); ++i)
            if (shown.t[i] > from + 0.5 && shown.t[i] < to) during.push_back(i);
        ASSERT_GT(during.size(), 120u);
        // A jump: more than half a unit beyond what her walk explains in that frame's time
        // (a frame the busy machine held up moves her further, and is no jump).
        int snaps = 0;
        for (size_t i : during)
            if (Gap(shown.at[i], shown.at[i - 1]) - speed * (shown.t[i] - shown.t[i - 1]) > 0.5) ++snaps;
        EXPECT_EQ(snaps, 0) << "her fastest walk " << speed << " units a second";
        // The lag that lays her shown track best over her own.
        double bestLag = 0, bestError = 1e9;
        for (double lag = 0; lag <= 0.6; lag += 0.005) {
            double error = 0;
            for (size_t i : during) error += Gap(shown.at[i], walked.At(shown.t[i] - lag));
            if (error < bestError) bestError = error, bestLag = lag;
        }
        // Half of each one's round trip to the server: the way from Anna to the viewer.
        const double oneWayMs = ((*annaState)["net"]["rttMs"].get<double>() + (*viewerState)["net"]["rttMs"].get<double>()) / 2;
        std::printf("%s shows Anna %.0f ms behind (one way %.0f ms)\n", viewer.c_str(), bestLag * 1000, oneWayMs);
        EXPECT_LE(bestLag * 1000, oneWayMs + 150);
    }

    // Cut off: gone for the server and the others within the liveness timeout (6 s).
    ASSERT_TRUE(hosts.Partition("c1", true));
    const auto cut = std::chrono::steady_clock::now();
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        auto s = State(*server), b = State(*boris), v = State(*vera);
        return s && b && v && (*s)["net"]["playerCount"] == 2 && !PlayerNamed(*b, "Anna") && !PlayerNamed(*v, "Anna");
    }, 9s)) << server->Log();
    EXPECT_LT(SecondsSince(cut), 9.0);
    std::optional<json> own;
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        own = State(*anna);
        return own && (*own)["net"]["reconnecting"] == true;
    }, 8s)) << anna->Log();
    EXPECT_NE((*own)["net"]["notice"].get<std::string>().find("Connection lost, reconnecting"), std::string::npos);
    EXPECT_EQ((*own)["scene"]["name"], "BriskoLevelObstacleCourseNetwork");  // still in the course

    // The link is back after 10 s: so is Anna, for everyone, by name.
    while (SecondsSince(cut) < 10.0) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(hosts.Partition("c1", false));
    const auto healed = std::chrono::steady_clock::now();
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return InCourseWith(*anna, {"Anna"}); }, 15s)) << anna->Log();
    const double reconnect = SecondsSince(healed);
    ::testing::Test::RecordProperty("reconnect_s", std::to_string(reconnect));
    std::printf("reconnect_s: %.1f\n", reconnect);
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return InCourseWith(*boris, everyone) && InCourseWith(*vera, everyone); }, 10s));
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        auto s = State(*server);
        return s && (*s)["net"]["playerCount"] == 3;
    }, 5s));

    // Cut off for 40 s: past the 30 s of trying she is in the menu, told why, coins kept.
    ASSERT_TRUE(hosts.Partition("c1", true));
    const auto cutAgain = std::chrono::steady_clock::now();
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        own = State(*anna);
        return own && (*own)["scene"]["name"] == "BriskoMenu";
    }, 45s)) << anna->Log();
    EXPECT_GT(SecondsSince(cutAgain), 30.0);  // it tried for the whole limit
    // The menu has loaded the save and tells why the game ended.
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        own = State(*anna);
        return own && (*own)["coins"] == 120 &&
               (*own)["net"]["notice"].get<std::string>().find("Lost the server") != std::string::npos;
    }, 5s)) << (own ? own->dump() : std::string("no state"));
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        auto b = State(*boris);
        return b && !PlayerNamed(*b, "Anna");
    }, 3s));
    for (auto* p : {anna.get(), boris.get(), vera.get(), server.get()}) p->Signal(SIGTERM);
    for (auto* p : {anna.get(), boris.get(), vera.get(), server.get()}) EXPECT_EQ(p->Wait(15s), std::optional<int>(0));
}

// The server stops and starts again under two players: both are back in the course
// within 10 s of its return, Anna (on autopilot) at the checkpoint she had reached.
TEST(NetLinkRun, PlayersAreBackAfterAServerRestart) {
    TestHosts hosts(2);
    if (!hosts.unavailable().empty()) GTEST_SKIP() << "no test hosts: " << hosts.unavailable();
    for (const char* c : {"c1", "c2"}) ASSERT_TRUE(hosts.Link(c, "good"));
    TempFolder tmp("restart");
    auto server = StartServer(hosts, tmp.path / "server", 60);
    Seed(tmp.path / "anna", "Anna", 0);
    Seed(tmp.path / "boris", "Boris", 0);
    auto anna = StartClient(hosts, "c1", tmp.path / "anna", 90, {"--autopilot"});
    auto boris = StartClient(hosts, "c2", tmp.path / "boris", 90);
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return InCourseWith(*anna, {"Anna", "Boris"}) && InCourseWith(*boris, {"Anna", "Boris"}); }, 40s))
        << anna->Log();
    std::optional<json> own;
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        own = State(*anna);
        return own && own->value("activeCheckpoint", -1) >= 1;
    }, 40s)) << "the autopilot reached no checkpoint";
    const int reached = (*own)["activeCheckpoint"];

    server->Signal(SIGTERM);
    ASSERT_EQ(server->Wait(10s), std::optional<int>(0)) << server->Log();
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        auto a = State(*anna);
        return a && (*a)["net"]["reconnecting"] == true;
    }, 5s));
    std::this_thread::sleep_for(2s);  // the server is away a while
    auto again = StartServer(hosts, tmp.path / "server2", 40);
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return InCourseWith(*anna, {"Anna", "Boris"}) && InCourseWith(*boris, {"Anna", "Boris"}); }, 10s))
        << anna->Log() << again->Log();
    EXPECT_LT(SecondsSince(back), 10.0);
    // Not at the start (z -3) where every new arrival is put, but on from her checkpoint.
    own = State(*anna);
    ASSERT_TRUE(own && own->contains("player"));
    EXPECT_EQ((*own)["activeCheckpoint"], reached);
    EXPECT_GT((*own)["player"]["position"][2].get<float>(), 20.0f) << (*own)["player"];
    for (auto* p : {anna.get(), boris.get(), again.get()}) p->Signal(SIGTERM);
    for (auto* p : {anna.get(), boris.get(), again.get()}) EXPECT_EQ(p->Wait(15s), std::optional<int>(0));
}
