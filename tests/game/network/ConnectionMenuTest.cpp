// The connection menu against real game servers on loopback: a server world and the
// menu's world in one process, stepped with exact frame times.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/http/TestHttpServer.h"
#include "engine/net/NetTestUtil.h"
#include "engine/net/NetworkManager.h"
#include "engine/ui/Widgets.h"
#include "game/network/ConnectionMenuTypes.h"
#include "game/network/ClientConfiguration.h"
#include "game/network/MenuConnectionToServer.h"
#include "game/network/SilentLogger.h"
#include "game/network/server/ConnectionSovler.h"
#include "game/ui/FrontEndTypes.h"
#include "game/ui/LocalizationStrings.h"
#include "game/ui/TextLocalizer.h"
#include "support/MemoryWorld.h"

using namespace brisko;
using namespace brisko::test;
using nettest::PumpUntil;

namespace {

// Runs a menu, its network manager and its server directory in one client world, and feeds them
// server records that point at a real server world, at refused ports or at a listener that never
// answers. A test hands over a list, starts play and then calls Frame, which steps the server
// world before the client world by the same length, so sockets and counters move only while a test
// pumps. Server lists, text tables and loggers are process-wide, which is why the fixture resets
// them around each test. Counts of frames stand for exact times: 60 frames are one second.
constexpr double kFrame = 1.0 / 60;

// A loopback port where connections are taken in by the kernel but never answered: the
// client stays connecting until the listener closes.
class SilentListener {
public:
    // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname
    // writes it back into addr. If one of the calls fails, _port keeps its -1, which a test can
    // check before it relies on the listener.
    SilentListener() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Nothing here calls accept. The kernel completes the TCP connection from the listen
        // backlog, so the client's connect succeeds but its handshake gets no reply.
        if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(_fd, 8) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            _port = ntohs(addr.sin_port);
    }
    ~SilentListener() { Close(); }
    // Setting _fd to -1 makes a second call harmless. The tests close listeners by hand and the
    // destructor closes again, and by then the same descriptor number could belong to another
    // socket.
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = -1;
};

// The record holds its port as text, so the number is converted here.
GameServerData Server(const std::string& name, int port) {
    GameServerData d;
    d.Name = name;
    d.Address = "127.0.0.1";
    d.Port = std::to_string(port);
    return d;
}

class ConnectionMenuTest : public ::testing::Test {
protected:
    ConnectionMenuTest() : client(MemoryOptions(prefs)) {
        // A shared list left by an earlier test in the same process would be taken by the next
        // menu at its start, so the state is cleared before a menu exists.
        ConnectionSovler::ResetProcessState();
        LocalizationStrings::ResetProcessState();
        RegisterCoreTypes();
        RegisterUiTypes();
        RegisterFrontEndTypes();
        RegisterConnectionMenuTypes();
        logs = std::make_shared<CapturingLogger>();
        Log::SetLogger(logs);

        auto* serverGo = server.CreateGameObject("NetworkManager");
        serverManager = serverGo->AddComponent<NetworkManager>();
        serverManager->serverBindAddress = "127.0.0.1";
        // With port 0 the system chooses the port, so tests have to use the value StartServer
        // returns, not this field.
        serverManager->port = 0;
        serverManager->autoCreatePlayer = false;

        auto* go = client.CreateGameObject("NetworkManager");
        manager = go->AddComponent<NetworkManager>();
        manager->networkAddress = "127.0.0.1";
        manager->autoCreatePlayer = false;
        // Lists are handed in by the tests, not fetched.
        solver = go->AddComponent<ConnectionSovler>();
        solver->SetEnabled(false);

        panel = client.CreateGameObject("ConnectionPanel");
        // The order of creation matters: Info becomes child 0 and Cancel child 1 of the panel, and
        // the tests reach both by these indexes.
        auto* info = client.CreateGameObject("Info", &panel->transform());
        info->AddComponent<Text>();
        info->AddComponent<TextLocalizer>()->SetKey("connectmessage");
        auto* cancel = client.CreateGameObject("Cancel", &panel->transform());
        cancel->AddComponent<Button>();
        // Both panels start hidden, so a panel found active later was shown by the menu.
        panel->SetActive(false);
        errorPanel = client.CreateGameObject("ErrorConnectPanel");
        errorPanel->SetActive(false);
    }
    ~ConnectionMenuTest() override {
        // The menu puts a SilentLogger into the transport log while it tries servers. A test that
        // ends in that state would otherwise leave it in place for the tests after it.
        TransportLog::SetLogger(nullptr);
        Log::SetLogger(nullptr);
        ConnectionSovler::ResetProcessState();
    }

    // The menu as the scene makes it; the first frame runs its start.
    MenuConnectionToServer* MakeMenu() {
        auto* go = client.CreateGameObject("Menu");
        menu = go->AddComponent<MenuConnectionToServer>();
        ApplyFields(*menu, {{"infoText", "ConnectionPanel/Info"},
                            {"cancelButton", "ConnectionPanel/Cancel"},
                            {"ConnectionPanel", "ConnectionPanel"},
                            {"ErrorConnectPanel", "ErrorConnectPanel"}});
        Frame();
        return menu;
    }
    // EXPECT_TRUE is used because the ASSERT macros return without a value and so do not compile
    // in a function that returns int.
    int StartServer() {
        EXPECT_TRUE(serverManager->StartServer());
        return serverManager->ServerPort();
    }
    void Frame() {
        server.Frame(kFrame);
        client.Frame(kFrame);
    }
    // Steps both worlds between checks of the condition and gives false if it does not come true
    // within the limits, so callers assert the result.
    bool Until(const std::function<bool()>& done) { return PumpUntil([this] { Frame(); }, done, 600, 10.0); }
    std::string Info() const { return panel->transform().GetChild(0)->gameObject().GetComponent<Text>()->text; }
    // Builds the text the panel shows while it counts: the localized message, two dots, a space
    // and the seconds, so Waiting(3) ends in ".. 3".
    std::string Waiting(int seconds) const {
        return *LocalizationStrings::Strings().Find("connectmessage") + ".. " + std::to_string(seconds);
    }
    // Looks at the type of the logger in place now, since the menu swaps the whole logger and sets
    // no flag.
    bool Silenced() const { return std::dynamic_pointer_cast<SilentLogger>(TransportLog::GetLogger()) != nullptr; }

    // Has to stay declared before client. Members are initialised in this order, and a later
    // nullptr initialiser would wipe the pointer that MemoryOptions fills in while client is
    // built.
    MemoryPrefs* prefs = nullptr;
    World server;
    World client;
    NetworkManager* serverManager = nullptr;
    NetworkManager* manager = nullptr;
    ConnectionSovler* solver = nullptr;
    MenuConnectionToServer* menu = nullptr;
    GameObject* panel = nullptr;
    GameObject* errorPanel = nullptr;
    std::shared_ptr<CapturingLogger> logs;
};

TEST_F(ConnectionMenuTest, TakesTheDirectoryListAndTriesItsServersInOrderUntilOneAnswers) {
    const int live = StartServer();
    const int refusedA = TestHttpServer::RefusedPort();
    const int refusedB = TestHttpServer::RefusedPort();
    MakeMenu();
    EXPECT_EQ(menu->connectionMessage(), *LocalizationStrings::Strings().Find("connectmessage"));
    // The list arrives after the menu started: it listens to the directory.
    solver->ParseData(GameServerData::ListToJson({Server("a", refusedA), Server("b", refusedB), Server("c", live)}));
    ASSERT_EQ(menu->queued().size(), 3u);

    menu->PlayNetworkGame();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(Silenced()) << "the transport is quiet while servers are tried";
    // Play takes the first of the three records off the queue at once, before any answer, so two
    // are left.
    EXPECT_EQ(menu->queued().size(), 2u);
    ASSERT_TRUE(Until([&] { return manager->IsClientConnected(); }));
    // The manager's port is overwritten with that of the server being tried, so it tells which of
    // the three records was used last.
    EXPECT_EQ(manager->port, live);
    EXPECT_TRUE(menu->queued().empty());
    EXPECT_FALSE(errorPanel->activeSelf());

    // Connected: the counter stops at its next tick and no error panel comes, however
    // long the menu stays.
    for (int i = 0; i < 60; ++i) Frame();
    // One tick may still fall in the first second after connecting, so the count is read after 60
    // frames. The 180 frames that follow would add three more if the counter were still running.
    const int counted = menu->seconds();
    EXPECT_LE(counted, 1);
    for (int i = 0; i < 180; ++i) Frame();
    EXPECT_TRUE(manager->IsClientConnected());
    EXPECT_EQ(menu->seconds(), counted);
    EXPECT_FALSE(errorPanel->activeSelf());
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(ConnectionMenuTest, CountsWholeSecondsAcrossServersAndShowsTheErrorPanelAfterTheLast) {
    SilentListener first;
    SilentListener second;
    ASSERT_GT(first.port(), 0);
    // The list is in place before the menu is made, so it is read at the menu's start and no
    // directory event is needed.
    ConnectionSovler::SharedGameServers = std::vector<GameServerData>{Server("a", first.port()), Server("b", second.port())};
    MakeMenu();
    ASSERT_EQ(menu->queued().size(), 2u) << "a shared list is taken at once";

    menu->PlayNetworkGame();
    EXPECT_EQ(Info(), menu->connectionMessage());
    // 59 frames are about 0.98 s, so no whole second has passed yet. The frame after them
    // completes it.
    for (int i = 0; i < 59; ++i) Frame();
    EXPECT_EQ(menu->seconds(), 0);
    Frame();
    EXPECT_EQ(menu->seconds(), 1);
    EXPECT_EQ(Info(), Waiting(1));
    // 60 frames have run already, and these 120 bring the total to 180, which is 3 s.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(Info(), Waiting(3));

    // The first server goes away: the next one is tried and the count goes on.
    first.Close();
    // Play already took the first record, so the queue runs empty when the second one is taken.
    // That marks the moment of the switch.
    ASSERT_TRUE(Until([&] { return menu->queued().empty(); }));
    EXPECT_TRUE(manager->IsClientConnecting());
    EXPECT_GE(menu->seconds(), 3);
    // Pumping took an unknown number of frames, so the count is compared with its own earlier
    // value. 60 more frames hold one tick wherever in the second they begin.
    const int before = menu->seconds();
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(menu->seconds(), before + 1);

    second.Close();
    // The queue is empty now, so this failure has no next server to go to and ends the whole
    // attempt.
    ASSERT_TRUE(Until([&] { return errorPanel->activeSelf(); }));
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(menu->seconds(), 0);
    EXPECT_FALSE(Silenced()) << "the transport's log comes back after a failure";
    EXPECT_FALSE(manager->isClient());
}

TEST_F(ConnectionMenuTest, APickedServerHasNoFallbackAndAnEmptyQueueUsesTheConfiguredAddress) {
    const int live = StartServer();
    // The queued server is live on purpose. If a failed pick fell back to the queue, the client
    // would connect and the error panel would not come.
    ConnectionSovler::SharedGameServers = std::vector<GameServerData>{Server("live", live)};
    MakeMenu();
    menu->PlayNetworkGame(Server("picked", TestHttpServer::RefusedPort()));
    EXPECT_FALSE(menu->canSelectServer());
    ASSERT_TRUE(Until([&] { return errorPanel->activeSelf(); }));
    EXPECT_EQ(menu->queued().size(), 1u) << "the queue is left alone";
    EXPECT_FALSE(manager->isClient());

    // The queue emptied: the manager's own address and port are tried, and a failure goes
    // straight to the error panel.
    errorPanel->SetActive(false);
    // The error panel was hidden by hand just before, so the next wait sees a new failure and not
    // the old one. The empty list removes the live server from the queue.
    menu->ApplyExternalList({});
    manager->port = TestHttpServer::RefusedPort();
    menu->PlayNetworkGame();
    EXPECT_TRUE(menu->canSelectServer());
    ASSERT_TRUE(Until([&] { return errorPanel->activeSelf(); }));
    EXPECT_EQ(manager->networkAddress, "127.0.0.1");
}

TEST_F(ConnectionMenuTest, WhileConnectingAnotherPlayOnlyResetsTheChoiceAndCancelEndsTheAttempt) {
    SilentListener silent;
    // Both records use the same silent port, so the client would stay connecting whichever one was
    // taken.
    ConnectionSovler::SharedGameServers = std::vector<GameServerData>{Server("a", silent.port()), Server("b", silent.port())};
    MakeMenu();
    menu->PlayNetworkGame(Server("picked", silent.port()));
    EXPECT_FALSE(menu->canSelectServer());
    // 90 frames are 1.5 s, which puts the next play between two ticks. With the 30 frames later
    // the total is 2 s, so a single counter that was not restarted shows 2.
    for (int i = 0; i < 90; ++i) Frame();
    ASSERT_TRUE(manager->IsClientConnecting());

    menu->PlayNetworkGame();
    EXPECT_TRUE(menu->canSelectServer());
    // Play during an attempt takes nothing from the queue, so both records are still there.
    EXPECT_EQ(menu->queued().size(), 2u);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(menu->seconds(), 2) << "one counter, not two";

    panel->transform().GetChild(1)->gameObject().GetComponent<Button>()->Click();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(manager->isClient());
    EXPECT_EQ(menu->seconds(), 0);
    EXPECT_FALSE(Silenced());
    // Two seconds are enough for a counter that was left running, or a late failure of the closed
    // connection, to show up.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_FALSE(errorPanel->activeSelf()) << "a cancelled attempt is not a failure";
    EXPECT_EQ(menu->seconds(), 0);
}

TEST_F(ConnectionMenuTest, LeavingStopsTheClientBeforeTheMenuLoads) {
    const int live = StartServer();
    MakeMenu();
    menu->PlayNetworkGame(Server("live", live));
    // The wait looks at the server's list of connections, so leaving is later checked from both
    // ends.
    ASSERT_TRUE(Until([&] { return serverManager->Connections().size() == 1; }));

    auto* leave = client.CreateGameObject("Leave")->AddComponent<LeaveButtonControl>();
    // With false, leaving only stops the client. With true it also asks for a scene load, which is
    // checked in the second half.
    ApplyFields(*leave, {{"_leaveOrLoad", false}});
    leave->LeaveStage();
    EXPECT_FALSE(manager->isClient());
    EXPECT_FALSE(client.sceneManager().HasPendingLoad());
    ASSERT_TRUE(Until([&] { return serverManager->Connections().empty(); }));

    // The same menu and manager connect again, which also shows that stopping the client leaves
    // both usable.
    menu->PlayNetworkGame(Server("live", live));
    ASSERT_TRUE(Until([&] { return serverManager->Connections().size() == 1; }));
    ApplyFields(*leave, {{"_leaveOrLoad", true}});
    leave->LeaveStage();
    EXPECT_FALSE(manager->isClient()) << "the connection does not outlive the scene";
    EXPECT_TRUE(client.sceneManager().HasPendingLoad());
    // Only the server runs on: the menu scene itself is not this test's business.
    ASSERT_TRUE(PumpUntil([&] { server.Frame(kFrame); }, [&] { return serverManager->Connections().empty(); }, 600, 10.0));
}

}  // namespace
