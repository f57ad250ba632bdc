// Chat between separate programs: a dedicated server and two headless clients on
// loopback. Ann types a line with a filtered word through her input script; Bob's state
// shows the filtered line under Ann's name, and the bubble over Ann's head.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "RunBrisko.h"

using namespace brisko::e2e;
using nlohmann::json;

namespace {

// Stores the player name where the client reads it at start. The value of "save" is itself JSON
// text, so the record is dumped once on its own and again as a string inside the outer object.
void WriteName(const std::filesystem::path& dataDir, const std::string& name) {
    json record = {{"USER_NAME_KEY", name}};
    WriteText(dataDir / "prefs.json", json{{"save", record.dump()}}.dump());
}

// Starts the server, then both clients, and compares the state files the clients leave at exit.
// Ann's script opens the chat at 6 s and sends at 6.6 s, which leaves time for both to join first.
TEST(ChatRun, AFilteredLineReachesTheOtherClientWithTheSendersNameAndBubble) {
    TempFolder serverDir("chat-server"), annDir("chat-ann"), bobDir("chat-bob");
    WriteName(annDir.path, "Ann");
    WriteName(bobDir.path, "Bob");
    const uint16_t port = FreeLoopbackPort();
    // A port of 0 means none was found.
    ASSERT_NE(port, 0);
    const std::string at = "127.0.0.1:" + std::to_string(port);

    ChildProcess server(BriskoPath(), {"--server", "--port", std::to_string(port), "--seconds", "40"}, serverDir.path);
    // The callback lets the wait notice a server that has already ended.
    ASSERT_TRUE(WaitForListener(port, std::chrono::seconds(30), [&] { return server.Running(); })) << server.Log();

    // Enter opens the chat, the line is typed, Enter sends it.
    WriteText(annDir.path / "script.json", json::array({{{"t", 6.0}, {"key", "enter"}, {"down", true}},
                                                         {{"t", 6.05}, {"key", "enter"}, {"down", false}},
                                                         {{"t", 6.3}, {"text", "what the FUCK, <b>Bob</b>"}},
                                                         {{"t", 6.6}, {"key", "enter"}, {"down", true}},
                                                         {{"t", 6.65}, {"key", "enter"}, {"down", false}}})
                                                  .dump());
    // Bob starts first and runs half a second less than Ann, so she should still be connected,
    // with her bubble up, when his state is written.
    ChildProcess bob(BriskoPath(), {"--headless", "--connect", at, "--seconds", "8.5", "--dump-state", (bobDir.path / "state.json").string()},
                     bobDir.path);
    ChildProcess ann(BriskoPath(),
                     {"--headless", "--connect", at, "--seconds", "9", "--input-script", (annDir.path / "script.json").string(),
                      "--dump-state", (annDir.path / "state.json").string()},
                     annDir.path);
    ASSERT_EQ(bob.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << bob.Log();
    ASSERT_EQ(ann.Wait(std::chrono::seconds(60)), std::optional<int>(0)) << ann.Log();

    const json b = json::parse(ReadText(bobDir.path / "state.json"));
    const json a = json::parse(ReadText(annDir.path / "state.json"));
    // Ann's network id is taken from her own state, where her entry is marked local; 0 stands for
    // not found.
    uint32_t annId = 0;
    for (const json& p : a["net"]["players"])
        if (p["isLocal"]) annId = p["netId"];
    ASSERT_NE(annId, 0u) << a.dump(1);

    // Four letters become four stars, while the tags pass through as typed.
    const std::string filtered = "what the ****, <b>Bob</b>";
    ASSERT_EQ(b["chat"].size(), 1u) << b.dump(1);
    EXPECT_EQ(b["chat"][0], (json{{"name", "Ann"}, {"text", filtered}, {"sender", annId}}));
    EXPECT_EQ(a["chat"], b["chat"]) << "the sender sees its own line as relayed";
    // Without this flag the loop would also pass if Ann were absent from Bob's player list.
    // Players other than her must have no bubble.
    bool sawBubble = false;
    for (const json& p : b["net"]["players"])
        if (p["netId"] == annId) {
            EXPECT_EQ(p["name"], "Ann");
            EXPECT_EQ(p["bubble"], filtered);
            sawBubble = true;
        } else {
            EXPECT_TRUE(p["bubble"].is_null()) << p.dump();
        }
    EXPECT_TRUE(sawBubble) << b.dump(1);
    server.Kill();
}

}  // namespace
