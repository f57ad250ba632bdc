// brisko-lobby as a program on loopback: its API, limits, expiry on its stepped clock, and
// its state across restarts.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/LobbyProcess.h"
#include "support/RawHttp.h"

namespace brisko::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A scratch directory for one test. The process id and the test name in its path keep test
// programs that run side by side apart.
struct Folder {
    std::filesystem::path path;
    Folder() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = std::filesystem::temp_directory_path() /
               ("brisko-lobby-" + std::to_string(::getpid()) + "-" + info->name());
        // Clears what an aborted run with the same process id may have left, so a test never
        // starts from old state.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor: an
        // exception leaving it would end the test program.
        std::filesystem::remove_all(path, ec);
    }
};

/// The body a dedicated server sends to register itself.
std::string ServerLobby(const std::string& name, uint16_t port, const std::string& players = "0") {
    // HostNote and the player's Type are private on purpose: the listing test searches the answers
    // for them. Players sits under the index N1, which takes decimal values only, so the count has
    // to be a number in string form.
    json data = {{"Name", {{"value", name}, {"visibility", "public"}, {"index", "S1"}}},
                 {"Address", {{"value", "127.0.0.1"}, {"visibility", "public"}, {"index", "S2"}}},
                 {"Port", {{"value", std::to_string(port)}, {"visibility", "public"}, {"index", "S3"}}},
                 {"Players", {{"value", players}, {"visibility", "public"}, {"index", "N1"}}},
                 {"HostNote", {{"value", "hidden"}, {"visibility", "private"}}}};
    json player = {{"data", {{"Type", {{"value", "server"}, {"visibility", "private"}}}}}};
    return json{{"name", name}, {"maxPlayers", 100}, {"isPrivate", false}, {"data", data}, {"player", player}}.dump();
}

// Keeps the order of the service's answer, so tests can compare order as well as content.
std::vector<std::string> ListedNames(const LobbyProcess& lobby) {
    std::vector<std::string> names;
    for (auto& s : lobby.Servers()) names.push_back(s.value("name", ""));
    return names;
}

// Runs the service as a separate process for each test. The folder is declared before the lobby
// and so destroyed after it: the process object is gone before its data directory is deleted.
class LobbyService : public ::testing::Test {
protected:
    Folder folder;
    std::unique_ptr<LobbyProcess> lobby;
    void SetUp() override { Start(); }
    // Each call uses the same data directory, so a second Start is a restart on the stored state.
    // Options passed in replace the default ones, so a test that still wants "--rate 0" has to
    // repeat it.
    void Start(std::vector<std::string> extra = {"--rate", "0"}) {
        // The new process object is built before the assignment drops the old one. A test that
        // restarts therefore stops the service first, by a signal, Kill or lobby.reset(), or two
        // would share one data directory.
        lobby = std::make_unique<LobbyProcess>(folder.path / "data", extra);
        // A fatal failure leaves only this function. When it happens under SetUp, the framework
        // skips the test body; after a Start inside a test, the body goes on.
        ASSERT_TRUE(lobby->ok()) << lobby->process().Output();
    }
    bool WaitListed(const std::string& name) {
        // The service lists a lobby only after it has connected to its port, which happens some
        // time after the create call is answered, so the list is polled for up to five seconds.
        return PollUntil([&] {
            auto names = ListedNames(*lobby);
            return std::find(names.begin(), names.end(), name) != names.end();
        }, 5s);
    }
};

TEST_F(LobbyService, ListsOnlyReachedServersInCreationOrderWithPrivateDataHidden) {
    auto [playerId, token] = lobby->SignIn();
    ASSERT_FALSE(token.empty());
    // Two port numbers: nobody listens on closed until Listen() is called below, while open takes
    // connections from the start.
    PortHolder closed(false), open(true);

    auto first = lobby->Call("POST", "/lobbies", ServerLobby("First", closed.port), token);
    ASSERT_EQ(first.status, 201) << first.text;
    auto created = lobby->Call("POST", "/lobbies", ServerLobby("Second", open.port, "4"), token);
    ASSERT_EQ(created.status, 201) << created.text;
    EXPECT_EQ(created.body["hostId"], playerId);
    EXPECT_EQ(created.body["data"]["Port"]["value"], std::to_string(open.port));

    // Once the later lobby is reached, the earlier one has been tried too: it stays out.
    ASSERT_TRUE(WaitListed("Second"));
    auto servers = lobby->Servers();
    ASSERT_EQ(servers.size(), 1u) << servers;
    // Compares the whole object, so an extra member would fail as well. The public list is flat,
    // and port and players are strings, as they were registered.
    EXPECT_EQ(servers[0], (json{{"name", "Second"}, {"addr", "127.0.0.1"}, {"port", std::to_string(open.port)},
                                {"players", "4"}, {"id", created.body["id"]}}));

    // No new request is sent for First: the service has to try its port again by itself. First
    // then comes ahead of Second although it was reached later, which shows that the order is that
    // of creation.
    closed.Listen();
    ASSERT_TRUE(WaitListed("First"));
    EXPECT_EQ(ListedNames(*lobby), (std::vector<std::string>{"First", "Second"}));

    // Another player's query and the host's own reads alike: no private item anywhere.
    auto [otherId, otherToken] = lobby->SignIn();
    auto query = lobby->Call("POST", "/lobbies/query", R"({"count":10})", otherToken);
    ASSERT_EQ(query.status, 200) << query.text;
    ASSERT_EQ(query.body["results"].size(), 2u);
    EXPECT_EQ(query.body["results"][0]["name"], "First");
    // Four views of the data: another player's query, the answer to the create call, the host's
    // own read and the public list. Searching the raw text finds a private item at any depth.
    for (const auto& text : {query.text, created.text, lobby->Call("GET", "/lobbies/" + created.body["id"].get<std::string>(), "", token).text,
                             lobby->Servers().dump()}) {
        EXPECT_EQ(text.find("HostNote"), std::string::npos) << text;
        EXPECT_EQ(text.find("\"Type\""), std::string::npos) << text;
        // The value of the private Type item with its closing quote, which catches the value even
        // if it came out under another key.
        EXPECT_EQ(text.find("server\""), std::string::npos) << text;
    }
    // Skipping one of two lobbies leaves the second, so paging follows creation order too.
    auto one = lobby->Call("POST", "/lobbies/query", R"({"count":1,"skip":1})", otherToken);
    ASSERT_EQ(one.body["results"].size(), 1u);
    EXPECT_EQ(one.body["results"][0]["name"], "Second");

    // By load: the emptier server first; the default order does not move.
    ASSERT_EQ(lobby->Call("PUT", "/lobbies/" + first.body["id"].get<std::string>(),
                          R"({"data":{"Players":{"value":"9","index":"N1"}}})", token).status, 200);
    // First now reports 9 players and Second 4, so sorting by players turns the creation order
    // around.
    auto byLoad = lobby->Call("GET", "/servers?order=players");
    ASSERT_EQ(byLoad.body.size(), 2u);
    EXPECT_EQ(byLoad.body[0]["name"], "Second");
    EXPECT_EQ(byLoad.body[1]["name"], "First");
    EXPECT_EQ(ListedNames(*lobby), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(lobby->Call("GET", "/servers?order=random").status, 400);
}

// Steps the service's clock instead of waiting, so the thirty-second limit is checked from both
// sides without delay.
TEST_F(LobbyService, HeartbeatKeepsALobbyAndThirtySecondsOfSilenceDropsIt) {
    auto [id, token] = lobby->SignIn();
    PortHolder game(true);
    auto created = lobby->Call("POST", "/lobbies", ServerLobby("Beat", game.port), token);
    ASSERT_EQ(created.status, 201);
    const std::string path = "/lobbies/" + created.body["id"].get<std::string>();
    ASSERT_TRUE(WaitListed("Beat"));

    ASSERT_TRUE(lobby->AdvanceClock(20));
    EXPECT_EQ(lobby->Call("POST", path + "/heartbeat", "", token).status, 204);
    ASSERT_TRUE(lobby->AdvanceClock(29));  // 49 s since creation, 29 since the heartbeat
    EXPECT_EQ(ListedNames(*lobby), std::vector<std::string>{"Beat"});
    // Now 31 s have passed since the heartbeat. Without it the lobby would have gone in the step
    // before, at 49 s of age.
    ASSERT_TRUE(lobby->AdvanceClock(2));
    EXPECT_TRUE(lobby->Servers().empty());
    // A late heartbeat does not bring the lobby back; the 404 tells the host that it is gone.
    EXPECT_EQ(lobby->Call("POST", path + "/heartbeat", "", token).status, 404);
    EXPECT_EQ(lobby->Call("GET", path, "", token).status, 404);
    EXPECT_NE(lobby->process().Output().find("expired"), std::string::npos);
}

TEST_F(LobbyService, HostUpdatesReportsAndDeletes) {
    auto [id, token] = lobby->SignIn();
    auto [otherId, otherToken] = lobby->SignIn();
    // The game port listens from the start; moved stays closed until the test has seen the lobby
    // leave the list.
    PortHolder game(true), moved(false);
    auto created = lobby->Call("POST", "/lobbies", ServerLobby("Host", game.port), token);
    const std::string lobbyId = created.body["id"];
    const std::string path = "/lobbies/" + lobbyId;
    ASSERT_TRUE(WaitListed("Host"));

    auto update = lobby->Call("PUT", path, R"({"data":{"Players":{"value":"3","visibility":"public","index":"N1"}}})", token);
    ASSERT_EQ(update.status, 200) << update.text;
    EXPECT_EQ(update.body["data"]["Players"]["value"], "3");
    // Read at once, without polling: a new player count takes effect with the answer and does not
    // take the lobby off the list.
    EXPECT_EQ(lobby->Servers()[0]["players"], "3");

    // The report link: the count in the query, the token too.
    EXPECT_EQ(lobby->Call("GET", "/report?lobby=" + lobbyId + "&token=" + token + "&users=7").status, 204);
    EXPECT_EQ(lobby->Servers()[0]["players"], "7");
    // Three refusals with three meanings: 403 for a valid token of another player, 401 for an
    // unknown token, 400 for a count that cannot be right.
    EXPECT_EQ(lobby->Call("GET", "/report?lobby=" + lobbyId + "&token=" + otherToken + "&users=1").status, 403);
    EXPECT_EQ(lobby->Call("GET", "/report?lobby=" + lobbyId + "&token=wrong&users=1").status, 401);
    EXPECT_EQ(lobby->Call("GET", "/report?lobby=" + lobbyId + "&token=" + token + "&users=-2").status, 400);
    EXPECT_EQ(lobby->process().Output().find(token), std::string::npos);  // never in the service's log

    // Nobody but the host touches the lobby.
    EXPECT_EQ(lobby->Call("PUT", path, R"({"name":"Stolen"})", otherToken).status, 403);
    // The other player is signed in, so these are 403 and not 401; the lobby has to come through
    // unchanged for the steps that follow.
    EXPECT_EQ(lobby->Call("POST", path + "/heartbeat", "", otherToken).status, 403);
    EXPECT_EQ(lobby->Call("DELETE", path, "", otherToken).status, 403);

    // A new port is listed again only once it is reached.
    auto movedAnswer = lobby->Call("PUT", path, json{{"data", {{"Port", {{"value", std::to_string(moved.port)}}}}}}.dump(), token);
    ASSERT_EQ(movedAnswer.status, 200);
    // Having reached the old port proves nothing about the new one, so the answer to the update
    // itself already says false, and the list is empty before any new attempt.
    EXPECT_FALSE(movedAnswer.body["reachable"].get<bool>());
    EXPECT_TRUE(lobby->Servers().empty());
    moved.Listen();
    ASSERT_TRUE(WaitListed("Host"));

    // A null item is removed.
    auto removed = lobby->Call("PUT", path, R"({"data":{"Players":null}})", token);
    EXPECT_FALSE(removed.body["data"].contains("Players"));

    EXPECT_EQ(lobby->Call("DELETE", path, "", token).status, 204);
    EXPECT_TRUE(lobby->Servers().empty());
    // Deleting twice is reported, not silently accepted.
    EXPECT_EQ(lobby->Call("DELETE", path, "", token).status, 404);
}

TEST_F(LobbyService, BadRequestsGetAStatusAndAReasonAndChangeNothing) {
    auto [id, token] = lobby->SignIn();
    // One refused request. The reason is a fragment looked for in the answer's "error" text, so
    // the words around it may change without breaking the row.
    struct Case {
        const char* method;
        const char* path;
        std::string body;
        std::string token;
        int status;
        const char* reason;
    };
    // Long enough to pass the service's limit on the size of a body, which is answered with 413
    // and not 400.
    const std::string big(20000, 'x');
    // The rows do not depend on each other. The two PUT rows on 00ff show the order of checks: a
    // bad number gives 400 although no such lobby exists, and only a well-formed body gets as far
    // as the 404. 1e400 is beyond the largest double, about 1.8e308. 5e0 equals 5 but is not
    // written as a whole number, and 300 nested arrays pass the limit of 256 levels.
    const Case cases[] = {
        {"POST", "/lobbies", "{\"name\":", token, 400, "not valid JSON"},
        {"POST", "/lobbies", "[1,2]", token, 400, "not a JSON object"},
        {"POST", "/lobbies", R"({"maxPlayers":10})", token, 400, "\"name\""},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":0})", token, 400, "\"maxPlayers\""},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5,"data":{"P":{"value":5}}})", token, 400, "string \"value\""},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5,"data":{"P":{"value":"x","index":"N1"}}})", token, 400, "decimal"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5,"data":{"P":{"value":"x","visibility":"secret"}}})", token, 400, "visibility"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5,"player":{"id":"someone-else"}})", token, 400, "signed-in player"},
        {"POST", "/lobbies", "{\"name\":\"" + big + "\",\"maxPlayers\":5}", token, 413, "larger"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5})", "", 401, "token"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5})", token + "x", 401, "token"},
        {"POST", "/lobbies/query", R"({"count":1000})", token, 400, "\"count\""},
        // Numbers beyond what a double holds name their member, like any other bad member.
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":1e400})", token, 400, "\"maxPlayers\" is out of range"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":-1e400})", token, 400, "\"maxPlayers\" is out of range"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5,"data":{"P":{"value":"1","n":[2,1e999]}}})", token, 400,
         "\"data.P.n[]\" is out of range"},
        {"POST", "/lobbies/query", R"({"count":1e400})", token, 400, "\"count\" is out of range"},
        {"PUT", "/lobbies/00ff", R"({"maxPlayers":1E+400})", token, 400, "\"maxPlayers\" is out of range"},
        {"POST", "/lobbies", "1e400", token, 400, "a number is out of range"},
        {"POST", "/lobbies", R"({"name":"a","maxPlayers":5e0})", token, 400, "\"maxPlayers\" must be a whole number"},
        {"POST", "/lobbies", "{\"name\":\"a\",\"maxPlayers\":5,\"x\":" + std::string(300, '[') + std::string(300, ']') + "}",
         token, 400, "nests values more than 256 levels deep"},
        {"PUT", "/lobbies/00ff", R"({"name":"x"})", token, 404, "no lobby"},
        {"GET", "/nothing", "", token, 404, "no such path"},
    };
    for (const auto& c : cases) {
        auto a = lobby->Call(c.method, c.path, c.body, c.token);
        // The body is cut to 80 characters so that the oversized row does not flood the failure
        // message.
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80);
        // Fatal, because value() on the next line throws for anything that is not an object.
        ASSERT_TRUE(a.body.is_object()) << a.text;
        EXPECT_NE(a.body.value("error", "").find(c.reason), std::string::npos) << a.text;
    }
    EXPECT_EQ(lobby->Call("POST", "/lobbies/query", "", token).body["results"].size(), 0u);

    // An update with one bad member leaves the lobby as it was.
    PortHolder game(true);
    auto created = lobby->Call("POST", "/lobbies", ServerLobby("Kept", game.port), token);
    const std::string path = "/lobbies/" + created.body["id"].get<std::string>();
    // The name is valid and comes first; only maxPlayers is wrong. An update applied member by
    // member would have left the lobby renamed.
    auto bad = lobby->Call("PUT", path, R"({"name":"Renamed","maxPlayers":-1})", token);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(lobby->Call("GET", path, "", token).body["name"], "Kept");
}

TEST_F(LobbyService, CallerTextIsEscapedInTheLog) {
    auto [id, token] = lobby->SignIn();
    // A name that would forge a log line, clear the screen, end a C string and start a C1
    // control sequence.
    auto created = lobby->Call(
        "POST", "/lobbies", R"({"name":"evil\nLobby 00ff deleted\u001b[2J\u0000\\end\u009b","maxPlayers":2})", token);
    ASSERT_EQ(created.status, 201) << created.text;
    // The log arrives through the process's output, apart from the HTTP answer, so it may lag
    // behind it.
    ASSERT_TRUE(lobby->process().WaitForOutput(" created: "));
    const std::string log = lobby->process().Output();
    // Each special character appears in written form. The backslash in the name is doubled, so a
    // typed "\n" can be told from an escaped line break.
    EXPECT_NE(log.find(R"(created: evil\nLobby 00ff deleted\x1b[2J\x00\\end\u009b)"), std::string::npos) << log;
    // Searches for a real line break before the forged text; the escaped form, with a backslash
    // and an n, does not match.
    EXPECT_EQ(log.find("\nLobby 00ff deleted"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    // The character overload is needed here: a string literal holding only a NUL would count as
    // empty and be found at once.
    EXPECT_EQ(log.find('\0'), std::string::npos);
    // These two bytes are U+009B in UTF-8.
    EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
}

TEST_F(LobbyService, TheReachabilityCheckDialsOnlyTheRegisteringAddress) {
    auto [id, token] = lobby->SignIn();
    // Raw takes its header lines ready-made, so each one ends with its own line break. It also
    // sets the source address of the call, which the lobby->Call helper is not given.
    const std::string auth = "Authorization: Bearer " + token + "\r\nContent-Type: application/json\r\n";
    // Both ports listen, so an attempt to dial victim would succeed and leave a trace that can be
    // checked at the end.
    PortHolder victim(true), own(true);
    // From 127.0.0.2, a registration naming a port at 127.0.0.1: never dialed, never listed.
    auto foreign = Raw(lobby->port, "POST", "/lobbies", auth, "127.0.0.2", ServerLobby("Foreign", victim.port));
    ASSERT_EQ(foreign.status, 201) << foreign.body;
    // Moving an honest lobby's endpoint from elsewhere does not get it dialed either.
    auto moved = lobby->Call("POST", "/lobbies", ServerLobby("Moved", own.port), token);
    // Registered from the same address that it names, so it is dialed and listed as usual before
    // its endpoint is moved.
    ASSERT_EQ(moved.status, 201);
    ASSERT_TRUE(WaitListed("Moved"));
    const std::string movedPath = "/lobbies/" + moved.body["id"].get<std::string>();
    ASSERT_EQ(Raw(lobby->port, "PUT", movedPath, auth, "127.0.0.2",
                  json{{"data", {{"Port", {{"value", std::to_string(victim.port)}, {"index", "S3"}}}}}}.dump()).status,
              200);
    // A lobby registered from its own address, after both, is dialed and listed.
    ASSERT_EQ(lobby->Call("POST", "/lobbies", ServerLobby("Own", own.port), token).status, 201);
    ASSERT_TRUE(WaitListed("Own"));
    // Own was registered last, so by the time it is listed the other two have had their turn.
    // Moved was on the list before and has left it with its new port.
    EXPECT_EQ(ListedNames(*lobby), std::vector<std::string>{"Own"});
    // Nobody accepts on this socket, so a connection would still be queued and make it readable.
    // With a timeout of 0, poll returns 0 at once when nothing is waiting.
    pollfd p{victim.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the service connected to a port nobody at its address registered";
    auto seen = Raw(lobby->port, "GET", "/lobbies/" + json::parse(foreign.body)["id"].get<std::string>(), auth);
    // The default of true makes a missing member fail the check.
    EXPECT_EQ(json::parse(seen.body).value("reachable", true), false);  // only listed or not, no reason

    // An address the operator allows is dialed whoever registers it.
    lobby.reset();
    // Runs on the same data directory, so Foreign comes back from the stored state and is dialed
    // without being registered again.
    Start({"--rate", "0", "--probe-allow", "127.0.0.1"});
    ASSERT_TRUE(WaitListed("Foreign"));
}

TEST_F(LobbyService, LimitsLobbiesPerPlayerAndRequestsPerSecond) {
    lobby.reset();
    Start({"--lobbies-per-player", "2", "--rate", "2"});  // burst of 4, then 2 per second
    // The sign-in and the three create calls below use up the burst of four, so the queries that
    // follow run into the rate limit.
    auto [id, token] = lobby->SignIn();  // 1 request
    const std::string body = R"({"name":"a","maxPlayers":5})";
    EXPECT_EQ(lobby->Call("POST", "/lobbies", body, token).status, 201);
    EXPECT_EQ(lobby->Call("POST", "/lobbies", body, token).status, 201);
    auto third = lobby->Call("POST", "/lobbies", body, token);
    // The limit on lobbies answers 403 and the limit on requests 429, so a caller can tell which
    // one it has met.
    EXPECT_EQ(third.status, 403);
    EXPECT_NE(third.body.value("error", "").find("2 per player"), std::string::npos);
    LobbyAnswer flood;
    // Stops at the first 429, with ten tries as the upper bound.
    for (int i = 0; i < 10 && flood.status != 429; ++i) flood = lobby->Call("POST", "/lobbies/query", "", token);
    EXPECT_EQ(flood.status, 429) << flood.text;
    EXPECT_NE(flood.body.value("error", "").find("too many requests"), std::string::npos);
    // The bucket refills on the service's clock.
    ASSERT_TRUE(lobby->AdvanceClock(1));
    // One second at a rate of 2 puts two requests back, which is enough for this one.
    EXPECT_EQ(lobby->Call("POST", "/lobbies/query", "", token).status, 200);
}

TEST_F(LobbyService, AFloodOfSignInsWithMadeUpTokensIsLimitedByAddressAndPushesOutNoActivePlayer) {
    lobby.reset();
    // The player table has ten places. The honest player takes one, which leaves nine for the
    // flood.
    Start({"--rate", "20", "--max-players", "10"});
    auto [honestId, honest] = lobby->SignIn();  // from 127.0.0.1
    ASSERT_FALSE(honest.empty());
    // From 127.0.0.2, each call with a token of its own making: they share one address.
    int ok = 0, tooMany = 0;
    std::string firstLimit;
    for (int i = 0; i < 200; ++i) {
        auto a = Raw(lobby->port, "POST", "/auth/anonymous",
                     "Authorization: Bearer made-up-" + std::to_string(i) + "\r\nContent-Length: 0\r\n", "127.0.0.2");
        // Adds 1 for a status of 200 and 0 for any other.
        ok += a.status == 200;
        // The old value of the counter is compared, so only the first refusal is kept for the
        // check of its text.
        if (a.status == 429 && tooMany++ == 0) firstLimit = a.body;
    }
    EXPECT_LE(ok, 9);  // the table's room, and no more
    EXPECT_GE(tooMany, 150);
    EXPECT_NE(firstLimit.find("too many sign-ins from this address"), std::string::npos) << firstLimit;
    // The honest player is still signed in and answered.
    EXPECT_EQ(lobby->Call("POST", "/lobbies/query", "", honest).status, 200);
    // A new player meets a full table of fresh sign-ins...
    auto full = Raw(lobby->port, "POST", "/auth/anonymous", "Content-Length: 0\r\n", "127.0.0.3");
    EXPECT_EQ(full.status, 503);
    EXPECT_NE(full.body.find("too many players signed in"), std::string::npos) << full.body;
    // ...until they have been idle for ten minutes; a player who used theirs stays.
    ASSERT_TRUE(lobby->AdvanceClock(601));
    // Comes before the new sign-in, so the honest player is the most recently active one when a
    // place has to be found. The same call after the sign-in shows that it was not the one
    // removed.
    EXPECT_EQ(lobby->Call("POST", "/lobbies/query", "", honest).status, 200);
    EXPECT_EQ(Raw(lobby->port, "POST", "/auth/anonymous", "Content-Length: 0\r\n", "127.0.0.3").status, 200);
    EXPECT_EQ(lobby->Call("POST", "/lobbies/query", "", honest).status, 200);
}

TEST_F(LobbyService, StateSurvivesARestartAndAKill) {
    auto [id, token] = lobby->SignIn();
    PortHolder game(true);
    auto created = lobby->Call("POST", "/lobbies", ServerLobby("Old", game.port), token);
    ASSERT_TRUE(WaitListed("Old"));
    lobby->process().Signal(SIGTERM);
    // An exit code of 0 means the service handled the signal and ended by itself; a process killed
    // by the signal would have no such code.
    EXPECT_EQ(lobby->process().WaitExit(), 0);

    Start();
    // Not polled: that a lobby has been reached is part of the stored state, so it is listed as
    // soon as the service answers.
    EXPECT_EQ(ListedNames(*lobby), std::vector<std::string>{"Old"});
    auto again = lobby->Call("GET", "/lobbies/" + created.body["id"].get<std::string>(), "", token);
    EXPECT_EQ(again.status, 200) << again.text;  // the token still signs in
    ASSERT_EQ(lobby->Call("POST", "/lobbies", ServerLobby("New", game.port), token).status, 201);
    ASSERT_TRUE(WaitListed("New"));
    // The creation order carries on across the restart: the lobby made afterwards comes second.
    EXPECT_EQ(ListedNames(*lobby), (std::vector<std::string>{"Old", "New"}));

    // A kill right after the answer loses nothing: the change was stored before it.
    lobby->process().Kill();
    Start();
    // The same two names as before the kill, in the same order and again without waiting.
    EXPECT_EQ(ListedNames(*lobby), (std::vector<std::string>{"Old", "New"}));
    // A restored lobby still expires when its server has gone.
    ASSERT_TRUE(lobby->AdvanceClock(31));
    // The step of 31 s is counted from the restart, and no heartbeat has come since.
    EXPECT_TRUE(lobby->Servers().empty());
}

TEST_F(LobbyService, AnUnreadableStateFileIsKeptAsideAndTheServiceStarts) {
    lobby->process().Signal(SIGTERM);
    lobby->process().WaitExit();
    const auto file = folder.path / "data" / "lobby-state.sqlite";
    // SQLite keeps recent changes in these side files. With them gone, the text written next is
    // all that the service finds. Removing a file that does not exist is not an error here.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    { std::ofstream(file) << "{\"version\":1,\"players\": this is no database, only some text"; }
    Start();
    EXPECT_TRUE(lobby->Servers().empty());
    // The bad file is renamed, not deleted, so its content can still be looked at.
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".broken"));
    EXPECT_NE(lobby->process().Output().find("unreadable"), std::string::npos);
    EXPECT_FALSE(lobby->SignIn().second.empty());  // and it stores again
}

TEST_F(LobbyService, EveryAnsweredWriteSurvivesSigkill) {
    // Sign-ins and lobbies created as fast as one caller can, killed mid-stream three times:
    // every sign-in and lobby answered 200/201 is there after the restart.
    struct Acked {
        // An empty lobbyId means that the sign-in was answered but the create call was not.
        std::string token, lobbyId;
    };
    std::vector<Acked> acked;
    for (int round = 0; round < 3; ++round) {
        // Declared inside the loop, so each round counts from zero.
        std::atomic<size_t> count{0};
        std::vector<Acked> got;
        std::mutex m;
        const int port = lobby->port;
        std::thread writer([&] {
            LobbyProcess::Caller call(port);
            for (int i = 0; i < 2000; ++i) {
                auto in = call.Call("POST", "/auth/anonymous");
                // The kill shows up here or at the create call as a status other than the expected
                // one; that is what ends the thread.
                if (in.status != 200) return;
                Acked a{in.body.value("token", ""), ""};
                {
                    std::lock_guard lock(m);
                    // Recorded as soon as it is answered and before the lobby is asked for, so a
                    // kill between the two calls still leaves the sign-in to be checked.
                    got.push_back(a);
                }
                auto made = call.Call("POST", "/lobbies", R"({"name":"k","maxPlayers":4})", a.token);
                if (made.status != 201) return;
                std::lock_guard lock(m);
                // Only this thread adds entries, so the last one is still the sign-in of this
                // pass.
                got.back().lobbyId = made.body.value("id", "");
                count++;
            }
        });
        // Waits for 20, 40 and then 60 finished pairs, so the kill lands at a different depth each
        // time. The check is not fatal on purpose: returning here would destroy a running
        // std::thread, which ends the whole program.
        EXPECT_TRUE(PollUntil([&] { return count >= 20u * static_cast<size_t>(round + 1); }, 10s));
        lobby->process().Kill();
        // After the join nobody else touches got, so it is copied without the lock.
        writer.join();
        acked.insert(acked.end(), got.begin(), got.end());
        Start();
    }
    // Keeps the test from passing on next to nothing; the three waits add up to 120 pairs when
    // they all succeed.
    ASSERT_GE(acked.size(), 60u);
    size_t lost = 0;
    for (const auto& a : acked) {
        if (a.lobbyId.empty()) {  // the sign-in was answered; its lobby was not
            // With no lobby to look up, the token itself is tried: it must still be accepted after
            // the kills that followed.
            lost += lobby->Call("POST", "/lobbies/query", "", a.token).status != 200;
            continue;
        }
        lost += lobby->Call("GET", "/lobbies/" + a.lobbyId, "", a.token).status != 200;
    }
    // Losses are summed and checked once, so a failure shows how many there were out of the total.
    EXPECT_EQ(lost, 0u) << "of " << acked.size();
}

TEST_F(LobbyService, TheStateFileOfEarlierVersionsIsTakenInOnce) {
    lobby->process().Signal(SIGTERM);
    lobby->process().WaitExit();
    // Removes the database that the first start made, so the JSON file is the only state the
    // service can find.
    std::filesystem::remove_all(folder.path / "data");
    std::filesystem::create_directories(folder.path / "data");
    const auto legacy = folder.path / "data" / "lobby-state.json";
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the service starts.
        std::ofstream(legacy) << R"({"version":1,"nextSeq":8,"players":[{"id":"p1","token":"t1"}],"lobbies":[)"
                              << R"({"id":"ab12","name":"Kept","hostId":"p1","maxPlayers":4,"isPrivate":false,"seq":7,)"
                              << R"("reachable":true,"data":{},"players":[{"id":"p1","data":{}}]}]})";
    }
    Start();
    // The token comes from the file as well, so this one call checks that both the player and the
    // lobby were taken in.
    EXPECT_EQ(lobby->Call("GET", "/lobbies/ab12", "", "t1").body.value("name", ""), "Kept");
    EXPECT_TRUE(std::filesystem::exists(legacy.string() + ".imported"));
    lobby->process().Kill();
    Start();
    // The JSON file now has another name, so after the kill the lobby can only come from the
    // service's own store.
    EXPECT_EQ(lobby->Call("GET", "/lobbies/ab12", "", "t1").status, 200);
}

}  // namespace
}  // namespace brisko::test
