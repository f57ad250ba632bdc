// A bounded soak: a dedicated server with 100 load clients for 60 s, some leaving early and
// some abruptly, and the hostile mix alongside. The server must stay up, drop every
// offender, lose no message of the well-behaved clients, count down to 0 and give its
// memory back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "RunBrisko.h"

using namespace brisko::e2e;
using nlohmann::json;

namespace {

TEST(Soak, HundredClientsAndTheHostileMixForAMinute) {
    TempFolder serverDir("soak-server"), botsDir("soak-bots"), abuseDir("soak-abuse");
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string at = "127.0.0.1:" + std::to_string(port);
    const auto serverState = serverDir.path / "state.json";
    // Room for the hundred and the hostile clients that join through the game's own client.
    WriteText(serverDir.path / "server.cfg", R"({"maxplayers": 150})");
    ChildProcess server(BriskoPath(), {"--server", "--port", std::to_string(port), "--per-address", "0", "--seconds", "78", "--dump-state", serverState.string()},
                        serverDir.path);
    ASSERT_TRUE(WaitForListener(port, std::chrono::seconds(30), [&] { return server.Running(); })) << server.Log();
    const long rssStart = server.RssKiB();

    ChildProcess bots(BRISKO_BOTS, {"--connect", at, "--clients", "100", "--seconds", "60", "--chat-every", "2", "--join-spread", "5",
                                    "--abrupt-share", "0.2", "--report", (botsDir.path / "report.json").string()},
                      botsDir.path);
    ChildProcess abuse(BRISKO_BOTS, {"--connect", at, "--clients", "0", "--seconds", "55", "--abuse", "--report",
                                     (abuseDir.path / "report.json").string()},
                       abuseDir.path);
    ASSERT_EQ(bots.Wait(std::chrono::seconds(120)), std::optional<int>(0)) << bots.Log();
    ASSERT_EQ(abuse.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << abuse.Log();
    ASSERT_TRUE(server.Running()) << server.Log();
    // Everyone is gone once the server holds no connection any more (polled, bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ConnectionsOnPort(port) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ConnectionsOnPort(port), 0);
    const long rssEnd = server.RssKiB();
    ASSERT_EQ(server.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << server.Log();

    const json r = json::parse(ReadText(botsDir.path / "report.json"));
    EXPECT_EQ(r["joined"], 100) << r.dump(1);
    EXPECT_EQ(r["droppedByServer"], 0) << r.dump(1);
    EXPECT_GT(r["chatSent"].get<int>(), 1000) << r.dump(1);
    EXPECT_EQ(r["chatLost"], 0) << r.dump(1);
    EXPECT_GT(r["leftAbruptly"].get<int>(), 0) << r.dump(1);

    const json x = json::parse(ReadText(abuseDir.path / "report.json"));
    ASSERT_GE(x["abusers"].size(), 10u) << x.dump(1);
    for (const json& a : x["abusers"]) {
        const std::string kind = a["kind"];
        if (kind == "spoofed-sender") {
            EXPECT_NE(a["note"].get<std::string>().find(", 0 under another"), std::string::npos) << a.dump();
        } else if (kind == "nan-state" || kind == "huge-state") {
            // Dropped, or its bad pose never left its own quantising sync.
            EXPECT_TRUE(a["dropped"].get<bool>() || a["note"].get<std::string>().find("no bad value") != std::string::npos)
                << a.dump();
        } else {
            EXPECT_TRUE(a["dropped"].get<bool>()) << a.dump();
        }
    }

    const json s = json::parse(ReadText(serverState));
    EXPECT_EQ(s["net"]["playerCount"], 0) << s["net"].dump(1);
    EXPECT_TRUE(s["net"]["players"].empty()) << s["net"].dump(1);
    // Back near where it started: what a hundred players held is returned.
    EXPECT_LT(rssEnd, rssStart + 64 * 1024) << "start " << rssStart << " KiB, end " << rssEnd << " KiB";
    std::printf("server memory: %ld KiB at the start, %ld KiB after the soak\n", rssStart, rssEnd);
}

}  // namespace
