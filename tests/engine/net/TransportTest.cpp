// The WebSocket transport on loopback: connection events, round trips, limits per peer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "engine/net/NetTestUtil.h"
#include "engine/net/Transport.h"

using namespace brisko;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Records what one client's callbacks report, so a test can compare counts and contents after
// polling. The callbacks capture this, so a probe must stay at one address for as long as its
// client can call back; a container of probes has to hold pointers.
struct ClientProbe {
    explicit ClientProbe(TransportOptions o = {}) : client(o) {
        client.onConnected = [this] { ++connected; };
        client.onDisconnected = [this] { ++disconnected; };
        client.onError = [this](TransportError e, const std::string&) { errors.push_back(e); };
        // The span is copied out, so a test can compare the bytes long after the callback has
        // returned.
        client.onData = [this](std::span<const uint8_t> d) { received.emplace_back(d.begin(), d.end()); };
    }
    WebSocketClient client;
    int connected = 0, disconnected = 0;
    std::vector<TransportError> errors;
    std::vector<std::vector<uint8_t>> received;
};

// An echo server that takes messages up to 1024 bytes and records each event with the connection's
// id. A test that needs a silent server replaces onData, and then received is no longer filled.
struct ServerFixture : ::testing::Test {
    void SetUp() override {
        logs = std::make_shared<CapturingLogger>();
        // SetLogger hands back the logger it replaces. TearDown puts it back, so the capture does
        // not leak into the tests that run after this one.
        previous = TransportLog::SetLogger(logs);
        server.onConnected = [this](ConnectionId id) { connected.push_back(id); };
        server.onDisconnected = [this](ConnectionId id) { disconnected.push_back(id); };
        server.onError = [this](ConnectionId id, TransportError e, const std::string&) { errors.emplace_back(id, e); };
        server.onData = [this](ConnectionId id, std::span<const uint8_t> d) {
            received.emplace_back(id, std::vector<uint8_t>(d.begin(), d.end()));
            // The reply goes out from inside the data callback, so Send has to work while the
            // server is in the middle of a poll.
            server.Send(id, d);  // echo
        };
        // Port 0 lets the system pick a free port, so tests running side by side do not collide.
        // Port() then tells the clients where to connect.
        ASSERT_TRUE(server.Start(0));
        ASSERT_NE(server.Port(), 0);
    }
    void TearDown() override { TransportLog::SetLogger(previous); }

    // One turn of the loop on a single thread: the server first, then each client in the order
    // given. A client left out of the list is not polled, so its callbacks do not see what the
    // server sent it.
    void Step(std::initializer_list<ClientProbe*> clients) {
        server.Poll();
        for (auto* c : clients) c->client.Poll();
    }

    // Must stay above server: members are initialised in the order they are declared, and the
    // server's initialiser reads these options.
    TransportOptions small{.maxMessageSize = 1024};
    WebSocketServer server{small};
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> previous;
    std::vector<ConnectionId> connected, disconnected;
    std::vector<std::pair<ConnectionId, TransportError>> errors;
    std::vector<std::pair<ConnectionId, std::vector<uint8_t>>> received;
};

}  // namespace

TEST_F(ServerFixture, ConnectRoundTripAndDisconnectEvents) {
    ClientProbe a, b;
    a.client.Connect("127.0.0.1", server.Port());
    EXPECT_TRUE(a.client.IsConnecting());
    // Waits for both ends, because the client and the server may report the same connection in
    // different polls. Connecting a alone first also fixes the ids: a becomes 1 and b becomes 2,
    // which the rest of the test relies on.
    ASSERT_TRUE(PumpUntil([&] { Step({&a}); }, [&] { return a.connected && connected.size() == 1; }));
    b.client.Connect("localhost", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return b.connected && connected.size() == 2; }));
    EXPECT_EQ(connected, (std::vector<ConnectionId>{1, 2}));
    EXPECT_EQ(server.Address(1), "127.0.0.1");

    a.client.Send(Bytes("hello"));
    // An empty message is still a message: it is echoed and counted, which is why the wait below
    // expects two for a.
    a.client.Send(Bytes(""));
    std::vector<uint8_t> big(1024, 7);  // exactly the limit passes
    b.client.Send(big);
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return a.received.size() == 2 && b.received.size() == 1; }));
    EXPECT_EQ(a.received[0], Bytes("hello"));
    EXPECT_TRUE(a.received[1].empty());
    EXPECT_EQ(b.received[0], big);

    // The client leaves: the server sees that one connection end.
    a.client.Disconnect();
    // Checked before any further poll: the client's own state changes within Disconnect, while the
    // server learns of it only by polling.
    EXPECT_FALSE(a.client.IsConnected());
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return disconnected.size() == 1; }));
    EXPECT_EQ(disconnected[0], 1);
    EXPECT_EQ(a.disconnected, 0);  // a local disconnect raises nothing
    EXPECT_TRUE(errors.empty());

    // The server drops the other: the client sees it, without an error.
    server.Disconnect(2);
    // Both ends report this one: the client because it did not ask for the end, and the server
    // because dropping a single peer raises onDisconnected, unlike Stop.
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return b.disconnected == 1 && disconnected.size() == 2; }));
    EXPECT_TRUE(b.errors.empty());
    EXPECT_EQ(server.ConnectionCount(), 0u);

    // Ids are never reused.
    ClientProbe c;
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1; }));
    // No connection is left at this point, yet the next id is 3 and not 1, so an id kept from an
    // earlier peer cannot come to mean a later one.
    EXPECT_EQ(connected.back(), 3);
}

// One message a single byte over the limit ends its sender's connection with MessageTooLarge,
// while a second client on the same server goes on being served.
TEST_F(ServerFixture, OversizedFrameDisconnectsOnlyThatPeer) {
    ClientProbe bad, good;
    // The bad client connects first because the error below is expected under id 1.
    bad.client.Connect("127.0.0.1", server.Port());
    good.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&bad, &good}); }, [&] { return bad.connected && good.connected; }));

    // The limit is 1024, so 1025 is the smallest size that must be refused. The client has the
    // default options here, and only the server uses the fixture's limit.
    bad.client.Send(std::vector<uint8_t>(1025, 1));
    ASSERT_TRUE(PumpUntil([&] { Step({&bad, &good}); }, [&] { return !disconnected.empty() && bad.disconnected; }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(ConnectionId{1}, TransportError::MessageTooLarge));
    // The data callback never ran for the refused message, so no part of it was delivered or
    // echoed.
    EXPECT_TRUE(received.empty());

    good.client.Send(Bytes("still here"));
    ASSERT_TRUE(PumpUntil([&] { Step({&bad, &good}); }, [&] { return good.received.size() == 1; }));
    EXPECT_TRUE(good.client.IsConnected());
    EXPECT_EQ(good.disconnected, 0);
}

// The limit holds on the receiving side of a client too. 17 bytes pass the server's limit of 1024
// on the way in, and the echo of the same 17 bytes then breaks the client's limit of 16.
TEST_F(ServerFixture, ClientRefusesOversizedFrameFromServer) {
    ClientProbe c(TransportOptions{.maxMessageSize = 16});
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1; }));
    c.client.Send(std::vector<uint8_t>(17, 3));  // echoed back over the client's own limit
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.disconnected == 1; }));
    EXPECT_EQ(c.errors, std::vector<TransportError>{TransportError::MessageTooLarge});
}

// A failed connect gives one ConnectFailed error and one disconnect, and no connected event. The
// wait is on the disconnect, so the error must have been recorded by then.
TEST(Transport, ConnectToNothingReportsErrorThenDisconnect) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    uint16_t port;
    {
        // The inner scope matters: the probe is destroyed before the client connects, so its
        // listening socket is gone and nothing answers on that port.
        WebSocketServer probe;  // a port that was free a moment ago
        ASSERT_TRUE(probe.Start(0));
        port = probe.Port();
    }
    ClientProbe c;
    c.client.Connect("127.0.0.1", port);
    ASSERT_TRUE(PumpUntil([&] { c.client.Poll(); }, [&] { return c.disconnected == 1; }));
    EXPECT_EQ(c.errors, std::vector<TransportError>{TransportError::ConnectFailed});
    EXPECT_EQ(c.connected, 0);
    EXPECT_FALSE(c.client.IsConnecting());
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "ConnectFailed"));
    TransportLog::SetLogger(previous);
}

// Stop ends the clients' connections and leaves the server object usable: it can be started again,
// and the same client object can connect again.
TEST_F(ServerFixture, StopClosesEveryClientAndRestartsOnAnotherPort) {
    ClientProbe a;
    a.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&a}); }, [&] { return a.connected == 1; }));
    server.Stop();
    EXPECT_FALSE(server.IsActive());
    // Only the client is polled. It has to notice the end from its own socket, with no further
    // help from the stopped server.
    ASSERT_TRUE(PumpUntil([&] { a.client.Poll(); }, [&] { return a.disconnected == 1; }));
    EXPECT_TRUE(disconnected.empty());  // a stop raises nothing on the server
    ASSERT_TRUE(server.Start(0));
    // Port() is read again because Start(0) may have been given a different port from the first
    // time.
    a.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&a}); }, [&] { return a.connected == 2; }));
    // The ids carry on across a restart: the first connection after it is 2, not 1.
    EXPECT_EQ(connected.back(), 2);
}

// Small frames both ways must not wait for the peer's acknowledgement: frames stepped far
// faster than a delayed acknowledgement would otherwise see each message late.
TEST_F(ServerFixture, SmallFramesArriveWithinAPollEachWay) {
    // With the echo gone, the client receives exactly what server.Send gives it, one frame a
    // round, so the count below is exact.
    server.onData = [](ConnectionId, std::span<const uint8_t>) {};  // no echo
    ClientProbe c;
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1 && connected.size() == 1; }));
    const std::vector<uint8_t> small(40, 1);
    for (int k = 0; k < 6; ++k) {
        c.client.Send(small);  // traffic the other way in between
        server.Send(1, small);
        // Taken after Send but before any Step. The client's list grows only while it is polled,
        // so this is the count without the new frame.
        const size_t before = c.received.size();
        int polls = 0;
        // The bound of 100 polls is what makes a delay visible: a loop this short is over long
        // before a delayed acknowledgement would come, so a frame that waited for one would miss
        // its round.
        while (c.received.size() == before && polls < 100) {
            Step({&c});
            ++polls;
        }
        EXPECT_EQ(c.received.size(), before + 1) << "message " << k << " held back";
    }
}

// Frames of each header length (7-, 16- and 64-bit sizes) queued faster than a client
// reads them, so the server's socket fills and writes resume part-way through frames:
// every one arrives whole, in order.
TEST(Transport, FramesOfEverySizeArriveWholeThroughAFullSocket) {
    // The queue limit has to hold everything the test can send. One round is 431323 bytes of
    // payload, so 100 rounds come to about 43 million, below the 64 MiB allowed, and no Send is
    // refused for a full queue.
    const TransportOptions big{.maxMessageSize = 512 * 1024, .maxSendQueueBytes = 64 * 1024 * 1024};
    WebSocketServer server(big);
    ASSERT_TRUE(server.Start(0));
    ClientProbe c(big);
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), c.client.Poll(); }, [&] { return c.connected && server.ConnectionCount() == 1; }));
    std::vector<std::vector<uint8_t>> sent;
    // Every other frame goes with its middle as two runs of a block shared with others.
    auto sendShared = [&](std::vector<uint8_t> frame) {
        // Cuts the frame in three: the head before at, a middle of mid bytes and the tail. The
        // middle is halved again into two runs. A frame of 125 bytes gives at 41, mid 41 and half
        // 20, so runs of 20 and 21 bytes. A frame of 0 or 1 bytes gives empty runs, which must
        // work too.
        const size_t at = frame.size() / 3, mid = frame.size() / 3, half = mid / 2;
        // Filler before, between and after the runs stands for other data in the shared block. A
        // send that read outside its runs would put these bytes into the frame, and the comparison
        // at the end would show it.
        std::vector<uint8_t> bytes = {0xee, 0xee, 0xee, 0xee, 0xee};
        bytes.insert(bytes.end(), frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + half));
        bytes.insert(bytes.end(), {0xdd, 0xdd, 0xdd});
        bytes.insert(bytes.end(), frame.begin() + static_cast<long>(at + half), frame.begin() + static_cast<long>(at + mid));
        bytes.insert(bytes.end(), {0xcc, 0xcc, 0xcc, 0xcc});
        auto block = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        // Each run is a begin and an end offset into the block: the first starts after 5 filler
        // bytes, the second after 5 + half + 3. For 125 bytes that is {5, 25} and {28, 49}. The
        // field at tells where in the frame's own bytes the runs are put in.
        SharedRuns runs{.block = block, .runs = {{5, 5 + half}, {8 + half, 8 + mid}}, .at = at};
        std::vector<uint8_t> own(frame.begin(), frame.begin() + static_cast<long>(at));
        // The frame's own bytes are the head and the tail joined, without the middle: 84 of 125
        // bytes.
        own.insert(own.end(), frame.begin() + static_cast<long>(at + mid), frame.end());
        return server.Send(1, std::move(own), std::move(runs));
    };
    // Rounds until the socket holds some back (the kernel's buffers may be large), bounded.
    for (int round = 0; round < 100 && (round < 12 || server.QueuedBytes(1) == 0); ++round)
        for (size_t size : {size_t{0}, size_t{1}, size_t{125}, size_t{126}, size_t{65535}, size_t{65536}, size_t{300000}}) {
            // Neither end is polled in this loop, so the client drains nothing and the socket can
            // fill. The sizes lie on both sides of each change of header length: 125 and 126,
            // 65535 and 65536.
            std::vector<uint8_t> frame(size);
            // The pattern shifts with the round, so a frame from another round, or one resumed at
            // a wrong offset, does not match. A step of 7 runs through all 256 byte values before
            // it repeats.
            for (size_t i = 0; i < size; ++i) frame[i] = static_cast<uint8_t>(i * 7 + round);
            // The copy is made before the frame is moved into the send, because it is what the
            // received frame is compared with.
            sent.push_back(frame);
            // Odd sends are plain and even ones shared. A round has seven sizes, an odd number, so
            // each size changes path from one round to the next: the empty frame is send 1, plain,
            // and then send 8, shared.
            ASSERT_TRUE(sent.size() % 2 ? server.Send(1, std::move(frame)) : sendShared(std::move(frame)));
        }
    EXPECT_GT(server.QueuedBytes(1), 0u) << "the socket took everything at once: nothing was left to resume";
    // Waits for at least the number sent and then checks for exactly that number, so a duplicated
    // frame fails the test as well.
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), c.client.Poll(); }, [&] { return c.received.size() >= sent.size(); }));
    ASSERT_EQ(c.received.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(c.received[i], sent[i]) << "frame " << i;
    EXPECT_TRUE(c.errors.empty());
    EXPECT_EQ(server.QueuedBytes(1), 0u);
}

// A data callback that stops the server lets every peer go in the middle of a poll: the
// peers that were ready with it are not read, and nothing touches a peer that is gone.
TEST(Transport, AServerStoppedInsideADataCallbackReadsNoMore) {
    WebSocketServer server;
    int got = 0;
    // Stop is called from within the very poll that is delivering data, so the server must not go
    // on to the other ready peers once the callback returns.
    server.onData = [&](ConnectionId, std::span<const uint8_t>) {
        ++got;
        server.Stop();
    };
    ASSERT_TRUE(server.Start(0));
    // The probes sit behind pointers because their callbacks hold their own address, and a growing
    // vector would move them.
    std::vector<std::unique_ptr<ClientProbe>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<ClientProbe>());
        clients.back()->client.Connect("127.0.0.1", server.Port());
    }
    auto pollClients = [&] {
        for (auto& c : clients) c->client.Poll();
    };
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), pollClients(); }, [&] { return server.ConnectionCount() == 3; }));
    for (auto& c : clients) ASSERT_TRUE(c->client.Send(std::vector<uint8_t>{1, 2, 3}));
    // Only the clients are polled, so all three frames are waiting together when the server next
    // polls. Without that, the server might find one peer ready at a time and the case would not
    // arise.
    for (int i = 0; i < 20; ++i) pollClients();  // their frames reach the server's sockets
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), pollClients(); }, [&] { return got > 0; }));
    // Further polls of the stopped server must do nothing: two of the three frames were never
    // delivered, and got has to stay at 1.
    for (int i = 0; i < 5; ++i) server.Poll();
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(server.IsActive());
}

// --- limits ------------------------------------------------------------------------------

TEST(TransportLimits, ConnectionCapsInAllAndPerAddress) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    struct Case {
        const char* name;
        int total, perAddress;
    };
    // Each case sets one cap to 2 and leaves the other at 0, which means no cap. All clients come
    // from the same address, so the log texts checked at the end are what tell the two caps apart.
    for (const Case& k : {Case{"in all", 2, 0}, Case{"per address", 0, 2}}) {
        WebSocketServer server(TransportOptions{.maxConnections = k.total, .maxConnectionsPerAddress = k.perAddress});
        int connected = 0;
        server.onConnected = [&](ConnectionId) { ++connected; };
        ASSERT_TRUE(server.Start(0)) << k.name;
        ClientProbe a, b, c;
        auto step = [&] {
            server.Poll();
            for (auto* p : {&a, &b, &c}) p->client.Poll();
        };
        a.client.Connect("127.0.0.1", server.Port());
        b.client.Connect("127.0.0.1", server.Port());
        // Both places must be taken before c tries, or it would be a matter of timing which of the
        // three is refused.
        ASSERT_TRUE(PumpUntil(step, [&] { return a.connected && b.connected; })) << k.name;
        c.client.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PumpUntil(step, [&] { return c.disconnected == 1; })) << k.name;
        EXPECT_EQ(c.errors, std::vector<TransportError>{TransportError::ConnectFailed}) << k.name;
        // A refused peer raises no onConnected on the server, and it does not disturb the two
        // already there.
        EXPECT_EQ(connected, 2) << k.name;
        EXPECT_TRUE(a.client.IsConnected() && b.client.IsConnected()) << k.name;
        // A place that frees up is taken again.
        a.client.Disconnect();
        // The server has to notice that a left before c tries again. Until then a still holds its
        // place and c would be refused once more.
        ASSERT_TRUE(PumpUntil(step, [&] { return server.ConnectionCount() == 1; })) << k.name;
        c.client.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PumpUntil(step, [&] { return c.connected == 1; })) << k.name;
    }
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "refused: the server has its most connections (2)"));
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "refused: that address has its most connections (2)"));
    TransportLog::SetLogger(previous);
}

// Raw sockets from several loopback addresses that open a connection and then stall, some
// after half an upgrade request; each one the server drops is opened again at once.
struct StalledFlood {
    StalledFlood(uint16_t port, int addresses, int perAddress) : port(port) {
        for (int a = 0; a < addresses; ++a)
            for (int i = 0; i < perAddress; ++i) sockets.push_back({"127.0.0." + std::to_string(a + 2), -1, i % 2 == 0, false});
        for (auto& s : sockets) Open(s);
    }
    ~StalledFlood() {
        for (auto& s : sockets)
            if (s.fd >= 0) ::close(s.fd);
    }
    struct Socket {
        std::string from;
        int fd;
        bool halfRequest;
        bool sent;
    };
    void Open(Socket& s) {
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0) return;
        sockaddr_in local{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {}, .sin_zero = {}};
        ::inet_pton(AF_INET, s.from.c_str(), &local.sin_addr);
        sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {}, .sin_zero = {}};
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            ::close(s.fd);
            s.fd = -1;
            return;
        }
        ++opened;
        s.sent = false;
    }
    /// Sends the half requests once connected, and opens again what the server closed.
    void Renew() {
        for (auto& s : sockets) {
            if (s.fd < 0) {
                Open(s);
                continue;
            }
            pollfd p{.fd = s.fd, .events = POLLIN | POLLOUT, .revents = 0};
            if (::poll(&p, 1, 0) <= 0) continue;
            char byte;
            if ((p.revents & (POLLHUP | POLLERR)) || ((p.revents & POLLIN) && ::recv(s.fd, &byte, 1, MSG_DONTWAIT) <= 0)) {
                ::close(s.fd);
                Open(s);
                continue;
            }
            if ((p.revents & POLLOUT) && s.halfRequest && !s.sent) {
                static const char half[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n";
                s.sent = ::send(s.fd, half, sizeof half - 1, MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
            }
        }
    }
    uint16_t port;
    std::vector<Socket> sockets;
    int opened = 0;
};

// 32 stalled sockets from each of 16 addresses once held every place, handshakes counting
// toward the cap on connections: players from another address now join while the flood
// goes on, and the cap on players still holds.
TEST(TransportLimits, PlayersJoinThroughAFloodOfStalledHandshakes) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit more = saved;
    more.rlim_cur = std::max<rlim_t>(saved.rlim_cur, std::min<rlim_t>(saved.rlim_max, 4096));
    setrlimit(RLIMIT_NOFILE, &more);
    struct Case {
        int cap;
        int players, joined;
    };
    for (const Case& k : {Case{512, 3, 3}, Case{2, 3, 2}}) {
        WebSocketServer server(TransportOptions{.maxConnections = k.cap});
        ASSERT_TRUE(server.Start(0));
        StalledFlood flood(server.Port(), 16, 32);
        auto step = [&] { server.Poll(), flood.Renew(); };
        // The flood takes what it can before any player comes.
        PumpFor(step, 20);
        std::vector<std::unique_ptr<ClientProbe>> players;
        for (int i = 0; i < k.players; ++i) {
            auto& p = *players.emplace_back(std::make_unique<ClientProbe>());
            p.client.Connect("127.0.0.1", server.Port());
            ASSERT_TRUE(PumpUntil([&] { step(), p.client.Poll(); }, [&] { return p.connected || p.disconnected; }))
                << "cap " << k.cap << ", player " << i;
            EXPECT_EQ(p.connected, i < k.joined ? 1 : 0) << "cap " << k.cap << ", player " << i;
            EXPECT_LE(server.ConnectionCount(), static_cast<size_t>(k.cap));
        }
        EXPECT_GT(flood.opened, 16 * 32) << "the server dropped stalled handshakes and the flood renewed them";
        for (int i = 0; i < k.joined; ++i) EXPECT_TRUE(players[i]->client.IsConnected()) << i;
    }
    setrlimit(RLIMIT_NOFILE, &saved);
    TransportLog::SetLogger(previous);
}

// A peer with many frames waiting gets a few each poll; the others are served in the same
// poll, and every frame arrives in the end.
TEST(TransportLimits, AFloodingPeerIsServedABudgetPerPoll) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    WebSocketServer server(TransportOptions{.maxFramesPerPoll = 4});
    std::map<ConnectionId, int> perPoll;
    server.onData = [&](ConnectionId id, std::span<const uint8_t>) { ++perPoll[id]; };
    ASSERT_TRUE(server.Start(0));
    ClientProbe flood, calm;
    flood.client.Connect("127.0.0.1", server.Port());
    // The flooding client is let in before the calm one starts to connect, so it has id 1 and the
    // calm one id 2. These ids are the keys used in perPoll below.
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), flood.client.Poll(); }, [&] { return server.ConnectionCount() == 1; }));
    calm.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), flood.client.Poll(), calm.client.Poll(); },
                          [&] { return flood.connected && calm.connected && server.ConnectionCount() == 2; }));
    for (int i = 0; i < 200; ++i) flood.client.Send(Bytes("x"));
    int polls = 0, calmFrames = 0, mostFromFlood = 0, floodFrames = 0;
    // At 4 frames a poll, 200 frames need at least 50 polls. The large bound only keeps a failing
    // run from going on for ever.
    while (floodFrames < 200 && polls < 100000) {
        calm.client.Send(Bytes("c"));
        // Cleared just before the server's poll, so the map holds the frames of that one poll and
        // the largest value seen is the real budget.
        perPoll.clear();
        server.Poll();
        flood.client.Poll();
        calm.client.Poll();
        mostFromFlood = std::max(mostFromFlood, perPoll[1]);
        floodFrames += perPoll[1];
        calmFrames += perPoll[2];
        ++polls;
    }
    EXPECT_EQ(floodFrames, 200);
    // Equal, not merely at most: the budget is never passed, and it is also used in full at least
    // once.
    EXPECT_EQ(mostFromFlood, 4);
    // The calm client sends one frame a poll. Half is asked for, which leaves room for frames that
    // reach the server a poll or more later.
    EXPECT_GE(calmFrames, polls / 2);
    EXPECT_TRUE(flood.client.IsConnected() && calm.client.IsConnected());
    TransportLog::SetLogger(previous);
}

// A client that stops reading: what waits for it never passes the bound, then it is dropped.
TEST(TransportLimits, APeerThatStopsReadingIsDroppedAndItsQueueStaysBounded) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    // Room for sixteen payloads of 16 KiB, so the queue passes its bound soon after the kernel's
    // buffers are full.
    constexpr size_t kBound = 256 * 1024;
    WebSocketServer server(TransportOptions{.maxMessageSize = 64 * 1024, .maxSendQueueBytes = kBound});
    std::vector<std::pair<ConnectionId, TransportError>> errors;
    std::vector<ConnectionId> gone;
    server.onError = [&](ConnectionId id, TransportError e, const std::string&) { errors.emplace_back(id, e); };
    server.onDisconnected = [&](ConnectionId id) { gone.push_back(id); };
    ASSERT_TRUE(server.Start(0));
    ClientProbe stuck, reader;
    // The stuck client connects first: the sends and checks below take it to be id 1 and the
    // reader to be id 2.
    stuck.client.Connect("127.0.0.1", server.Port());
    reader.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), stuck.client.Poll(), reader.client.Poll(); },
                          [&] { return stuck.connected && reader.connected && server.ConnectionCount() == 2; }));
    const std::vector<uint8_t> frame(16 * 1024, 5);
    size_t most = 0;
    int sent = 0;
    // The stuck client is never polled again; the kernel's buffers fill first, then the queue.
    while (gone.empty() && sent < 20000) {
        server.Send(1, frame);
        server.Send(2, frame);
        ++sent;
        // Measured right after Send and before Poll can write anything out, which is when the
        // queue is at its longest.
        most = std::max(most, server.QueuedBytes(1));
        server.Poll();
        reader.client.Poll();
    }
    ASSERT_EQ(gone, std::vector<ConnectionId>{1});
    EXPECT_EQ(errors, (std::vector<std::pair<ConnectionId, TransportError>>{{1, TransportError::SendQueueFull}}));
    EXPECT_LE(most, kBound);
    // Sending to an id that is gone returns false, so a caller that still holds the id can tell.
    EXPECT_FALSE(server.Send(1, frame));
    // The reader kept up and keeps its connection.
    ASSERT_TRUE(PumpUntil([&] { server.Poll(), reader.client.Poll(); }, [&] { return reader.received.size() == static_cast<size_t>(sent); }));
    EXPECT_TRUE(reader.client.IsConnected());
    TransportLog::SetLogger(previous);
}

TEST_F(ServerFixture, DisconnectAfterSendDeliversWhatWasQueuedThenCloses) {
    server.onData = [](ConnectionId, std::span<const uint8_t>) {};
    ClientProbe c;
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1 && connected.size() == 1; }));
    server.Send(1, Bytes("one"));
    server.Send(1, Bytes("last"));
    // Closing begins here for new sends: the next Send is refused at once, although the two frames
    // already accepted have yet to reach the client.
    server.DisconnectAfterSend(1);
    EXPECT_FALSE(server.Send(1, Bytes("too late")));
    c.client.Send(Bytes("not read"));
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.disconnected == 1 && disconnected.size() == 1; }));
    EXPECT_EQ(c.received, (std::vector<std::vector<uint8_t>>{Bytes("one"), Bytes("last")}));
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(c.errors.empty());
}

// --- closes ------------------------------------------------------------------------------

// A standard WebSocket client (Beast's own stream, none of the transport's code), polled
// beside the server, that tells the status of the Close frame it was sent.
struct StandardClient {
    explicit StandardClient(uint16_t port) {
        beast::get_lowest_layer(ws).async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                                                  [this](boost::system::error_code ec) {
            if (ec) return Finish(ec);
            ws.async_handshake("127.0.0.1", "/", [this](boost::system::error_code ec) {
                if (ec) return Finish(ec);
                open = true;
                ws.binary(true);
                Read();
            });
        });
    }
    void Read() {
        ws.async_read(buffer, [this](boost::system::error_code ec, size_t) {
            if (ec) return Finish(ec);
            messages.push_back(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
            Read();
        });
    }
    void Finish(boost::system::error_code ec) {
        done = true;
        error = ec;
        status = ws.reason();
    }
    /// Bytes straight onto the socket, past the stream: frames it would never send.
    void WriteRaw(const std::vector<uint8_t>& bytes) { asio::write(beast::get_lowest_layer(ws).socket(), asio::buffer(bytes)); }
    void Poll() { ioc.poll(); }

    asio::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    bool open = false, done = false;
    boost::system::error_code error;
    websocket::close_reason status;
    std::vector<std::string> messages;
};

// Every close the server decides reaches a standard client as a Close frame with the
// standard status and a short reason, so a browser can tell its player why.
TEST(TransportCloses, EveryCloseTheServerDecidesSaysWhyWithAStatus) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    // A masked client frame: FIN, opcode, mask bit and length, a zero mask, the payload.
    auto frame = [](uint8_t opcode, size_t size, bool masked = true) {
        std::vector<uint8_t> f{static_cast<uint8_t>(0x80 | opcode)};
        if (size < 126) f.push_back(static_cast<uint8_t>((masked ? 0x80 : 0) | size));
        else f.insert(f.end(), {static_cast<uint8_t>((masked ? 0x80 : 0) | 126), static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        if (masked) f.insert(f.end(), 4, 0);
        f.insert(f.end(), size, 'x');
        return f;
    };
    struct Case {
        const char* what;
        std::function<void(WebSocketServer&, StandardClient&, ConnectionId)> act;
        uint16_t code;
        const char* reason;
        std::vector<std::string> before;  // messages that still arrive first
    };
    const std::vector<Case> cases{
        {"a text frame", [](auto&, StandardClient& c, ConnectionId) {
             c.ws.text(true);
             c.ws.write(asio::buffer(std::string("hello")));
         }, 1003, "unsupported data: text frame", {}},
        {"an unmasked frame", [&](auto&, StandardClient& c, ConnectionId) { c.WriteRaw(frame(0x2, 3, false)); },
         1002, "protocol error: unmasked frame", {}},
        {"reserved bits", [&](auto&, StandardClient& c, ConnectionId) {
             auto f = frame(0x2, 3);
             f[0] |= 0x40;
             c.WriteRaw(f);
         }, 1002, "protocol error: reserved bits set", {}},
        {"a message over the size", [&](auto&, StandardClient& c, ConnectionId) { c.WriteRaw(frame(0x2, 2000)); },
         1009, "message too big", {}},
        {"bad data the owner found", [](WebSocketServer& s, auto&, ConnectionId id) { s.Disconnect(id, TransportError::InvalidData); },
         1003, "unsupported data", {}},
        {"over a rate", [](WebSocketServer& s, auto&, ConnectionId id) { s.Disconnect(id, TransportError::RateLimited); },
         1008, "limits: too many messages", {}},
        {"silent too long", [](WebSocketServer& s, auto&, ConnectionId id) { s.Disconnect(id, TransportError::TimedOut); },
         1008, "limits: nothing heard", {}},
        {"the server is full", [](WebSocketServer& s, auto&, ConnectionId id) {
             s.Send(id, Bytes("server is full"));
             s.DisconnectAfterSend(id, TransportError::Refused);
         }, 1013, "try again later: server full", {"server is full"}},
        {"a kick", [](WebSocketServer& s, auto&, ConnectionId id) { s.Disconnect(id); }, 1000, "", {}},
        {"a shutdown", [](WebSocketServer& s, auto&, ConnectionId) { s.Stop(); }, 1001, "going away: shutdown", {}},
    };
    for (const auto& k : cases) {
        WebSocketServer server(TransportOptions{.maxMessageSize = 1024});
        std::vector<ConnectionId> connected, gone;
        server.onConnected = [&](ConnectionId id) { connected.push_back(id); };
        server.onDisconnected = [&](ConnectionId id) { gone.push_back(id); };
        ASSERT_TRUE(server.Start(0));
        StandardClient client(server.Port());
        auto step = [&] { server.Poll(), client.Poll(); };
        ASSERT_TRUE(PumpUntil(step, [&] { return client.open && connected.size() == 1; })) << k.what;
        k.act(server, client, connected[0]);
        ASSERT_TRUE(PumpUntil(step, [&] { return client.done; })) << k.what;
        // A stopped server does not wait for the answer to its Close frame.
        if (server.IsActive()) {
            EXPECT_EQ(client.error, websocket::error::closed) << k.what << ": " << client.error.message();
        }
        EXPECT_EQ(client.status.code, k.code) << k.what;
        EXPECT_EQ(std::string(client.status.reason.c_str()), k.reason) << k.what;
        EXPECT_EQ(client.messages, k.before) << k.what;
        // The owner hears of it (but after Stop, which tells nobody) and the connection goes.
        if (server.IsActive()) {
            EXPECT_TRUE(PumpUntil(step, [&] { return gone.size() == 1 && server.ConnectionCount() == 0; })) << k.what;
        }
    }
    TransportLog::SetLogger(previous);
}

// --- name lookup -----------------------------------------------------------------------------

// The lookup runs on its own thread: while it is held, Connect and Poll return, and the
// client only connects once the answer is in.
TEST_F(ServerFixture, AHostNameIsLookedUpOffTheCallersThread) {
    std::promise<void> release;
    // A shared_future can be copied along with the lambda and waited on by several lookups. Once
    // it is released, later lookups, such as the one for the unknown name, return at once.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> lookups{0};
    TransportOptions o;
    o.hostLookup = [released, &lookups](const std::string& host, std::string& error) -> std::vector<std::string> {
        ++lookups;
        released.wait();
        if (host == "game.test") return {"127.0.0.1"};
        error = "unknown host";
        return {};
    };
    ClientProbe c(o);
    c.client.Connect("game.test", server.Port());
    // The lookup is blocked all this time. If Connect or Poll waited for it, the test would hang
    // here, since the release comes only afterwards from this same thread.
    PumpFor([&] { Step({&c}); }, 200);
    EXPECT_TRUE(c.client.IsConnecting());
    EXPECT_EQ(c.connected + c.disconnected, 0);
    EXPECT_TRUE(connected.empty());
    release.set_value();
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1 && connected.size() == 1; }));

    // A name that is not found fails the connection with the lookup's reason.
    ClientProbe bad(o);
    bad.client.Connect("nowhere.test", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&bad}); }, [&] { return bad.disconnected == 1; }));
    EXPECT_EQ(bad.errors, std::vector<TransportError>{TransportError::ConnectFailed});
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "cannot look up nowhere.test: unknown host"));
}

TEST_F(ServerFixture, ALookupStillRunningIsDroppedByDisconnectAndByDestruction) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Held by shared_ptr because a lookup can outlive the client that started it: the lambda keeps
    // its own share of the counter.
    auto finished = std::make_shared<std::atomic<int>>(0);
    TransportOptions o;
    o.hostLookup = [released, finished](const std::string&, std::string&) -> std::vector<std::string> {
        released.wait();
        ++*finished;
        // The answer is a good address, so a client that still acted on it after Disconnect would
        // connect and be caught by the checks at the end.
        return {"127.0.0.1"};
    };
    ClientProbe dropped(o);
    dropped.client.Connect("game.test", server.Port());
    dropped.client.Disconnect();
    EXPECT_FALSE(dropped.client.IsConnecting());
    {
        auto gone = std::make_unique<ClientProbe>(o);
        gone->client.Connect("game.test", server.Port());
    }  // destroyed while its lookup is held: does not wait for it
    release.set_value();
    // Two lookups were started, one by the disconnected client and one by the destroyed client.
    // Both must run to their end, although nobody wants their answers.
    ASSERT_TRUE(PumpUntil([&] { Step({&dropped}); }, [&] { return finished->load() == 2; }));
    // The counter goes up before the lookup returns its address, so some more polling is needed to
    // give a late answer the chance to arrive.
    PumpFor([&] { Step({&dropped}); }, 50);
    EXPECT_EQ(dropped.connected + dropped.disconnected, 0);
    EXPECT_TRUE(connected.empty());
}

// No hostLookup is set here, so the name goes through the default lookup. The client is already
// connecting when Connect returns.
TEST_F(ServerFixture, LocalhostResolvesWithTheSystemResolver) {
    ClientProbe c;
    c.client.Connect("localhost", server.Port());
    EXPECT_TRUE(c.client.IsConnecting());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1; }));
}

// Out of descriptors, the pending connection stays in the listen queue: the server waits
// before it tries again (no spin, a few log lines), and takes it once descriptors are back.
TEST(TransportLimits, AcceptBacksOffWhileOutOfDescriptors) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    WebSocketServer server;
    int connected = 0;
    server.onConnected = [&](ConnectionId) { ++connected; };
    ASSERT_TRUE(server.Start(0));
    ClientProbe c;
    auto step = [&] { server.Poll(), c.client.Poll(); };
    // Once connected, the client's poller exists: the tight limit then only hits the accept.
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil(step, [&] { return connected == 1 && c.connected == 1; }));
    c.client.Disconnect();
    ASSERT_TRUE(PumpUntil(step, [&] { return server.ConnectionCount() == 0; }));
    PumpFor(step, 10);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    // The undefined-behaviour sanitizer checks a stream's type through a pipe of its own
    // when it has not seen that type lately: let it see the log's streams while it can.
    (void)Format("{0} {1}", lowestFree, std::string("descriptors"));
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree + 1);  // room for the client's socket alone
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    c.client.Connect("127.0.0.1", server.Port());
    EXPECT_FALSE(PumpUntil(step, [&] { return connected > 1; }, 1000000, 0.4));
    // Descriptors back before anything else: the sanitizers' own checks need one.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    size_t failures = 0;
    for (auto& e : logs->Entries()) failures += e.text.find("accept failed") != std::string::npos;
    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 5u);
    EXPECT_FALSE(logs->Contains("held back"));
    ASSERT_TRUE(PumpUntil(step, [&] { return connected == 2 && c.connected == 2; }));
    TransportLog::SetLogger(previous);
}
