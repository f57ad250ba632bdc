// What players see of each other, as separate programs on loopback: a name set in the menu
// reaches the other client through a dedicated server, each player's hair keeps its own
// colour, a host labels the players who join it, and the touch chat sends a line.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ChildProcess.h"

using namespace brisko::e2e;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Both serve as positions in the twelve-entry hairColors list that Look builds, so they must stay
// below 12. Changing one means changing its RGB array below as well.
constexpr int kBlack = 10, kPurple = 7;  // indices of the catalogue's colour list
// The catalogue's colours of those indices, as the material holds them.
const float kBlackRgb[] = {0x3A / 255.0f, 0x3A / 255.0f, 0x3A / 255.0f};
// These come to about 0.478, 0.310 and 0.878, against 0.227 in each channel for black. That is far
// outside the 0.01 tolerance of HairIs, so the two colours cannot be taken for one another.
const float kPurpleRgb[] = {0x7A / 255.0f, 0x4F / 255.0f, 0xE0 / 255.0f};

// An appearance record wearing hair style 0 in the given colour.
std::string Look(int hairColor) {
    // Gives n flags with just the one at index on set: list(12, 7) is seven false, one true, four
    // false. An index of n or more would leave them all false.
    auto list = [](int n, int on) {
        json a = json::array();
        for (int i = 0; i < n; ++i) a.push_back(i == on);
        return a;
    };
    // Each chosen index agrees with the flag set in its list: for purple, eqyuipedHairColor is 7
    // and element 7 of hairColors is true. Keep the two in step when changing an outfit.
    json r = {{"eqyuipedSex", 0},         {"eqyuipedBody", 0},      {"eqyuipedHair", 0},
              {"eqyuipedHairColor", hairColor}, {"eqyuipedTshirt", 1}, {"eqyuipedPants", 2},
              {"eqyuipedShoes", 3},       {"eqyuipedFace", 0},      {"sexes", {true, true, false}},
              {"bodyColors", list(12, 0)}, {"hairs", list(8, 0)},   {"hairColors", list(12, hairColor)},
              {"tshirtColors", list(12, 1)}, {"pantsColors", list(12, 2)}, {"shoesColors", list(12, 3)},
              {"faces", list(16, 0)}};
    // Returned as text because the save holds the appearance as a string, not as a nested object.
    return r.dump();
}

// Writes a complete new prefs.json, so it suits a fresh data folder; EditSave is the one that
// keeps what is already there. The JSON is nested as strings: the appearance text sits inside the
// save text, which sits inside the preferences.
void SeedPlayer(const std::filesystem::path& dir, const std::string& name, int hairColor) {
    std::filesystem::create_directories(dir);
    WriteText(dir / "prefs.json", json{{"save", json{{"USER_NAME_KEY", name}, {"USER_SKIN_KEY", Look(hairColor)}}.dump()}}.dump());
}

// The player's save record in a data folder, changed by edit.
void EditSave(const std::filesystem::path& dir, const std::function<void(json&)>& edit) {
    // The file must already exist with a "save" string in it, since a failed parse or a missing
    // value throws here. No program should be using the folder meanwhile, or its own save and this
    // one could overwrite each other.
    json prefs = json::parse(ReadText(dir / "prefs.json"));
    json save = json::parse(prefs["save"].get<std::string>());
    edit(save);
    // Turned back into a string, because "save" is text within the preferences; storing the object
    // itself would change the format.
    prefs["save"] = save.dump();
    WriteText(dir / "prefs.json", prefs.dump());
}

// Compares the whole name exactly and returns a copy of the first match, so the result outlives
// the state it came from. The state must contain net and players, as a const lookup does not
// create missing keys.
std::optional<json> PlayerNamed(const json& state, const std::string& name) {
    for (auto& p : state["net"]["players"])
        if (p["name"] == name) return p;
    return std::nullopt;
}

// False as well when there is no colour array yet, so a poll simply tries again. The tolerance is
// about two and a half steps of a 0 to 255 channel: off by 2 (0.0078) passes, off by 3 (0.0118)
// does not.
bool HairIs(const json& player, const float* rgb) {
    if (!player["hairColor"].is_array()) return false;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(player["hairColor"][i].get<float>() - rgb[i]) > 0.01f) return false;
    return true;
}

std::string StartServer(ChildProcess& server) { return "127.0.0.1:" + ListeningPort(server); }

// A program takes the state signal only once it runs its game (before that the signal
// would end it): wait for its first connection attempt.
bool Started(ChildProcess& p) {
    return ChildProcess::PollUntil([&] { return p.Log().find("Connecting to") != std::string::npos; }, 20s);
}

}  // namespace

// Runs in two stages over one data folder: a menu run that stores the typed name and ends, then a
// client that starts from that same save. The name Bob sees has therefore passed through the input
// field, the preferences, the server and the other client.
TEST(PlayersRun, ANameSetInTheMenuAndEachPlayersOwnHairReachTheOtherClient) {
    TempFolder tmp("players");
    // Ann types her name into the menu's name panel: the field keeps the name rules and the
    // word filter (the mark-up goes, the rude word is starred).
    const auto ann = tmp.path / "ann";
    std::filesystem::create_directories(ann);
    json typing = json::array({{{"t", 0.5}, {"click", {600, 464}}}});
    // Twelve backspaces, 50 ms apart and each held for 20 ms, remove up to twelve characters
    // already in the field. The last is released at 1.17 s, before the new text arrives at 1.4 s.
    for (int i = 0; i < 12; ++i) {
        typing.push_back({{"t", 0.6 + 0.05 * i}, {"key", "backspace"}, {"down", true}});
        typing.push_back({{"t", 0.62 + 0.05 * i}, {"key", "backspace"}, {"down", false}});
    }
    // Without its tags this reads "Zoë shit", and with the word starred "Zoë ****", the name
    // expected below. The letter ë also checks that a character outside ASCII survives.
    typing.push_back({{"t", 1.4}, {"text", "Zoë <b>shit</b>"}});
    typing.push_back({{"t", 1.6}, {"key", "enter"}, {"down", true}});
    typing.push_back({{"t", 1.65}, {"key", "enter"}, {"down", false}});
    WriteText(ann / "name.json", typing.dump());
    // The run has to outlast the last scripted event at 1.65 s; at 60 frames a second, 120 frames
    // last 2 s. It has ended by the time its exit code is read, so the preferences can then be
    // edited.
    RunResult menu = RunProgram(BriskoPath(),
                                {"--headless", "--frames", "120", "--input-script", (ann / "name.json").string(),
                                 "--dump-state", (ann / "menu.json").string()},
                                ann);
    ASSERT_EQ(menu.exitCode, 0) << menu.output;
    const std::string name = "Zoë ****";
    // Checked before any networking, so that a fault in the field's filtering is not mistaken for
    // a name lost on the way to Bob.
    ASSERT_EQ(json::parse(ReadText(ann / "menu.json"))["storedName"], name) << menu.output;
    // Adds the appearance to the save the menu wrote. SeedPlayer would replace the whole file and
    // lose the typed name.
    EditSave(ann, [](json& save) { save["USER_SKIN_KEY"] = Look(kPurple); });
    SeedPlayer(tmp.path / "bob", "Bob", kBlack);

    // Port 0 lets the system pick a free one, so parallel runs do not collide; StartServer finds
    // out which. Its 60 s outlast the 40 s of the clients.
    ChildProcess server(BriskoPath(), {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "60"},
                        tmp.path / "server");
    const std::string at = StartServer(server);
    ASSERT_NE(at, "127.0.0.1:") << server.Log();
    ChildProcess a(BriskoPath(), {"--headless", "--connect", at, "--seconds", "40", "--dump-state", (ann / "a.json").string()},
                   ann);
    ChildProcess b(BriskoPath(),
                   {"--headless", "--connect", at, "--seconds", "40", "--dump-state", (tmp.path / "bob" / "b.json").string()},
                   tmp.path / "bob");
    ASSERT_TRUE(Started(a) && Started(b)) << a.Log() << b.Log();
    std::optional<json> seen;
    // Name, label and both hair colours must hold in the same dump, since a player may be listed
    // before all its details have arrived. The last state read stays in seen for the failure
    // message and the checks after it.
    const bool ok = ChildProcess::PollUntil([&] {
        seen = StateNow(b, tmp.path / "bob" / "b.json");
        if (!seen) return false;
        auto zoe = PlayerNamed(*seen, name), bob = PlayerNamed(*seen, "Bob");
        return zoe && bob && (*zoe)["label"] == name && HairIs(*zoe, kPurpleRgb) && HairIs(*bob, kBlackRgb);
    }, 30s);
    EXPECT_TRUE(ok) << (seen ? seen->dump(1) : "no state") << b.Log();
    // The expectation above lets the test go on, so an absent state must stop it here before seen
    // is dereferenced.
    ASSERT_TRUE(seen);
    auto bob = PlayerNamed(*seen, "Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ((*bob)["label"], "") << "no name over one's own head";
    EXPECT_EQ((*seen)["net"]["chatLocalName"], "Bob") << "the chat's local name is the player's";
    // And Ann sees Bob black-haired, whatever her own hair.
    std::optional<json> hers;
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        hers = StateNow(a, ann / "a.json");
        auto other = hers ? PlayerNamed(*hers, "Bob") : std::nullopt;
        return other && HairIs(*other, kBlackRgb) && (*other)["label"] == "Bob";
    }, 10s)) << (hers ? hers->dump(1) : "no state");
    for (ChildProcess* p : {&a, &b, &server}) p->Kill();
}

TEST(PlayersRun, AHostShowsTheNamesOfThePlayersWhoJoinIt) {
    TempFolder tmp("hostnames");
    SeedPlayer(tmp.path / "host", "Hana", kPurple);
    SeedPlayer(tmp.path / "gus", "Gus", kBlack);
    // The port is chosen beforehand because the joining client needs it in its address; 0 means
    // none was obtained.
    const uint16_t port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    ChildProcess host(BriskoPath(), {"--headless", "--host", "--port", std::to_string(port), "--seconds", "40",
                                     "--dump-state", (tmp.path / "host" / "h.json").string()},
                      tmp.path / "host");
    // The open port is the host's sign of being up, as the "Connecting to" line is for a client,
    // and it comes before both the join and the first state request. The callback reports whether
    // the host is still running.
    ASSERT_TRUE(WaitForListener(port, 30s, [&] { return host.Running(); })) << host.Log();
    ChildProcess gus(BriskoPath(), {"--headless", "--connect", "127.0.0.1:" + std::to_string(port), "--seconds", "40",
                                    "--dump-state", (tmp.path / "gus" / "g.json").string()},
                     tmp.path / "gus");
    ASSERT_TRUE(Started(gus)) << gus.Log();
    std::optional<json> seen;
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        seen = StateNow(host, tmp.path / "host" / "h.json");
        auto other = seen ? PlayerNamed(*seen, "Gus") : std::nullopt;
        return other && (*other)["label"] == "Gus" && HairIs(*other, kBlackRgb);
    }, 30s)) << (seen ? seen->dump(1) : "no state") << host.Log();
    // The same check in the other direction: the joining client must label the host and show its
    // purple hair.
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        auto s = StateNow(gus, tmp.path / "gus" / "g.json");
        auto other = s ? PlayerNamed(*s, "Hana") : std::nullopt;
        return other && (*other)["label"] == "Hana" && HairIs(*other, kPurpleRgb);
    }, 10s));
    for (ChildProcess* p : {&gus, &host}) p->Kill();
}

TEST(PlayersRun, OnTouchTheChatOpensFromItsIconAndSendsWithItsButton) {
    TempFolder tmp("touchchat");
    SeedPlayer(tmp.path / "ann", "Ann", kBlack);
    SeedPlayer(tmp.path / "bob", "Bob", kBlack);
    ChildProcess server(BriskoPath(), {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "60"},
                        tmp.path / "server");
    const std::string at = StartServer(server);
    ASSERT_NE(at, "127.0.0.1:") << server.Log();
    // Bob starts before Ann, and her line is not typed until 6.4 s into her run, which gives him
    // time to be in the course to receive it.
    ChildProcess b(BriskoPath(),
                   {"--headless", "--connect", at, "--seconds", "40", "--dump-state", (tmp.path / "bob" / "b.json").string()},
                   tmp.path / "bob");
    // Window pixels (y up) of the 1280x720 window: the chat icon right of the chat's bar at
    // the bottom left, the send button at the right end of the open chat's input line.
    WriteText(tmp.path / "ann" / "touch.json", json::array({{{"t", 6.0}, {"finger", 3}, {"down", {474, 90}}},
                                                             {{"t", 6.1}, {"finger", 3}, {"up", true}},
                                                             {{"t", 6.4}, {"text", "hello by touch"}},
                                                             {{"t", 6.8}, {"finger", 4}, {"down", {390, 91}}},
                                                             {{"t", 6.9}, {"finger", 4}, {"up", true}}})
                                                   .dump());
    const auto annState = tmp.path / "ann" / "a.json";
    ChildProcess a(BriskoPath(),
                   {"--headless", "--touch", "--connect", at, "--seconds", "40", "--input-script",
                    (tmp.path / "ann" / "touch.json").string(), "--dump-state", annState.string()},
                   tmp.path / "ann");
    ASSERT_TRUE(Started(a) && Started(b)) << a.Log() << b.Log();
    // Before the tap: the touch layout, the chat closed.
    std::optional<json> before;
    // The dump has to fall between 3 s and the first tap at 6 s of Ann's run: late enough for the
    // layout to be up, early enough for the chat still to be closed.
    ASSERT_TRUE(ChildProcess::PollUntil([&] {
        before = StateNow(a, annState);
        return before && before->contains("scheme") && (*before)["scheme"]["touch"] == true && (*before)["time"] > 3.0;
    }, 20s)) << a.Log();
    EXPECT_EQ((*before)["chatPanel"]["mobile"], true) << before->dump(1);
    // The seeded save names no language, and the hint is expected in Russian. It tells the player
    // to press the chat icon.
    EXPECT_EQ((*before)["chatPanel"]["hint"], "* Нажмите \"значок чата\", чтобы открыть чат");
    std::optional<json> got;
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        got = StateNow(b, tmp.path / "bob" / "b.json");
        // The emptiness test must come first, because back() on an empty array is undefined.
        return got && !(*got)["chat"].empty() && (*got)["chat"].back()["text"] == "hello by touch";
    }, 25s)) << (got ? got->dump(1) : "no state") << a.Log();
    // Read after Bob has the line, so the send button has certainly been pressed by now.
    auto own = StateNow(a, annState);
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["chatPanel"]["open"], true) << "the chat stays open after sending";
    // The console log reads as text: the head label's line without its mark-up.
    EXPECT_TRUE(ChildProcess::PollUntil([&] { return b.Log().find("[ChatOnHead] Ann: hello by touch") != std::string::npos; }, 5s))
        << b.Log();
    EXPECT_EQ(b.Log().find("<color="), std::string::npos) << b.Log();
    for (ChildProcess* p : {&a, &b, &server}) p->Kill();
}

TEST(PlayersRun, ARemoteCharactersAnimatorFollowsItsOwnersWalkAndJump) {
    TempFolder tmp("remoteanim");
    SeedPlayer(tmp.path / "ann", "Ann", kBlack);
    SeedPlayer(tmp.path / "bob", "Bob", kBlack);
    ChildProcess server(BriskoPath(), {"--server", "--port", "0", "--bind", "127.0.0.1", "--seconds", "60"},
                        tmp.path / "server");
    const std::string at = StartServer(server);
    ASSERT_NE(at, "127.0.0.1:") << server.Log();
    ChildProcess b(BriskoPath(),
                   {"--headless", "--connect", at, "--seconds", "40", "--dump-state", (tmp.path / "bob" / "b.json").string()},
                   tmp.path / "bob");
    // Ann walks from 5 s to 9 s and jumps at 6.5 s.
    WriteText(tmp.path / "ann" / "walk.json",
              R"([{"t": 5.0, "key": "w", "down": true}, {"t": 6.5, "key": "space", "down": true},
                  {"t": 6.6, "key": "space", "down": false}, {"t": 9.0, "key": "w", "down": false}])");
    ChildProcess a(BriskoPath(),
                   {"--headless", "--connect", at, "--seconds", "40", "--input-script", (tmp.path / "ann" / "walk.json").string(),
                    "--dump-state", (tmp.path / "ann" / "a.json").string()},
                   tmp.path / "ann");
    ASSERT_TRUE(Started(a) && Started(b)) << a.Log() << b.Log();
    // An empty string stands for no state, no Ann in it or no animator yet. It matches none of the
    // expected states, so the polls just go on.
    auto annState = [&](ChildProcess& viewer, const std::filesystem::path& file) -> std::string {
        auto s = StateNow(viewer, file);
        auto ann = s ? PlayerNamed(*s, "Ann") : std::nullopt;
        return ann && (*ann)["animator"].is_object() ? (*ann)["animator"]["state"].get<std::string>() : "";
    };
    // Bob must have Ann standing in view before her walk starts at 5 s; an Idle first seen after 9
    // s would mean the run and the jump had been missed.
    ASSERT_TRUE(ChildProcess::PollUntil([&] { return annState(b, tmp.path / "bob" / "b.json") == "Idle"; }, 20s));
    // Bob's copy of Ann runs while she walks, jumps when she does, and stands when she stops.
    std::set<std::string> seen;
    // One dump holds a single animator state, so Run and Jump are gathered over many polls. The
    // result is ignored because the two checks below say which of them is missing.
    ChildProcess::PollUntil([&] {
        seen.insert(annState(b, tmp.path / "bob" / "b.json"));
        return seen.count("Run") && seen.count("Jump");
    }, 20s);
    EXPECT_TRUE(seen.count("Run")) << "walking";
    EXPECT_TRUE(seen.count("Jump")) << "jumping";
    // Ann holds the key until 9 s of her run, so the wait must cover the rest of the walk. Both
    // views are required: her own character and Bob's copy of it.
    EXPECT_TRUE(ChildProcess::PollUntil([&] {
        return annState(a, tmp.path / "ann" / "a.json") == "Idle" && annState(b, tmp.path / "bob" / "b.json") == "Idle";
    }, 15s)) << "standing again";
    for (ChildProcess* p : {&a, &b, &server}) p->Kill();
}
