// The WebSocket transport on loopback: connection events, round trips, limits per peer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/NetTestUtil.h"
#include "engine/net/Transport.h"

using namespace brisko;
using nettest::PumpFor;
using nettest::PumpUntil;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct ClientProbe {
    explicit ClientProbe(TransportOptions o = {}) : client(o) {
        client.onConnected = [this] { ++connected; };
        client.onDisconnected = [this] { ++disconnected; };
        client.onError = [this](TransportError e, const std::string&) { errors.push_back(e); };
        client.onData = [this](std::span<const uint8_t> d) { received.emplace_back(d.begin(), d.end()); };
    }
    WebSocketClient client;
    int connected = 0, disconnected = 0;
    std::vector<TransportError> errors;
    std::vector<std::vector<uint8_t>> received;
};

struct ServerFixture : ::testing::Test {
    void SetUp() override {
        logs = std::make_shared<CapturingLogger>();
        previous = TransportLog::SetLogger(logs);
        server.onConnected = [this](ConnectionId id) { connected.push_back(id); };
        server.onDisconnected = [this](ConnectionId id) { disconnected.push_back(id); };
        server.onError = [this](ConnectionId id, TransportError e, const std::string&) { errors.emplace_back(id, e); };
        server.onData = [this](ConnectionId id, std::span<const uint8_t> d) {
            received.emplace_back(id, std::vector<uint8_t>(d.begin(), d.end()));
            server.Send(id, d);  // echo
        };
        ASSERT_TRUE(server.Start(0));
        ASSERT_NE(server.Port(), 0);
    }
    void TearDown() override { TransportLog::SetLogger(previous); }

    void Step(std::initializer_list<ClientProbe*> clients) {
        server.Poll();
        for (auto* c : clients) c->client.Poll();
    }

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
    ASSERT_TRUE(PumpUntil([&] { Step({&a}); }, [&] { return a.connected && connected.size() == 1; }));
    b.client.Connect("localhost", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return b.connected && connected.size() == 2; }));
    EXPECT_EQ(connected, (std::vector<ConnectionId>{1, 2}));
    EXPECT_EQ(server.Address(1), "127.0.0.1");

    a.client.Send(Bytes("hello"));
    a.client.Send(Bytes(""));
    std::vector<uint8_t> big(1024, 7);  // exactly the limit passes
    b.client.Send(big);
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return a.received.size() == 2 && b.received.size() == 1; }));
    EXPECT_EQ(a.received[0], Bytes("hello"));
    EXPECT_TRUE(a.received[1].empty());
    EXPECT_EQ(b.received[0], big);

    // The client leaves: the server sees that one connection end.
    a.client.Disconnect();
    EXPECT_FALSE(a.client.IsConnected());
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return disconnected.size() == 1; }));
    EXPECT_EQ(disconnected[0], 1);
    EXPECT_EQ(a.disconnected, 0);  // a local disconnect raises nothing
    EXPECT_TRUE(errors.empty());

    // The server drops the other: the client sees it, without an error.
    server.Disconnect(2);
    ASSERT_TRUE(PumpUntil([&] { Step({&a, &b}); }, [&] { return b.disconnected == 1 && disconnected.size() == 2; }));
    EXPECT_TRUE(b.errors.empty());
    EXPECT_EQ(server.ConnectionCount(), 0u);

    // Ids are never reused.
    ClientProbe c;
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1; }));
    EXPECT_EQ(connected.back(), 3);
}

TEST_F(ServerFixture, OversizedFrameDisconnectsOnlyThatPeer) {
    ClientProbe bad, good;
    bad.client.Connect("127.0.0.1", server.Port());
    good.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&bad, &good}); }, [&] { return bad.connected && good.connected; }));

    bad.client.Send(std::vector<uint8_t>(1025, 1));
    ASSERT_TRUE(PumpUntil([&] { Step({&bad, &good}); }, [&] { return !disconnected.empty() && bad.disconnected; }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(ConnectionId{1}, TransportError::MessageTooLarge));
    EXPECT_TRUE(received.empty());

    good.client.Send(Bytes("still here"));
    ASSERT_TRUE(PumpUntil([&] { Step({&bad, &good}); }, [&] { return good.received.size() == 1; }));
    EXPECT_TRUE(good.client.IsConnected());
    EXPECT_EQ(good.disconnected, 0);
}

TEST_F(ServerFixture, ClientRefusesOversizedFrameFromServer) {
    ClientProbe c(TransportOptions{.maxMessageSize = 16});
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1; }));
    c.client.Send(std::vector<uint8_t>(17, 3));  // echoed back over the client's own limit
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.disconnected == 1; }));
    EXPECT_EQ(c.errors, std::vector<TransportError>{TransportError::MessageTooLarge});
}

TEST(Transport, ConnectToNothingReportsErrorThenDisconnect) {
    auto logs = std::make_shared<CapturingLogger>();
    auto previous = TransportLog::SetLogger(logs);
    uint16_t port;
    {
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

TEST_F(ServerFixture, StopClosesEveryClientAndRestartsOnAnotherPort) {
    ClientProbe a;
    a.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&a}); }, [&] { return a.connected == 1; }));
    server.Stop();
    EXPECT_FALSE(server.IsActive());
    ASSERT_TRUE(PumpUntil([&] { a.client.Poll(); }, [&] { return a.disconnected == 1; }));
    EXPECT_TRUE(disconnected.empty());  // a stop raises nothing on the server
    ASSERT_TRUE(server.Start(0));
    a.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&a}); }, [&] { return a.connected == 2; }));
    EXPECT_EQ(connected.back(), 2);
}

// Small frames both ways must not wait for the peer's acknowledgement: frames stepped far
// faster than a delayed acknowledgement would otherwise see each message late.
TEST_F(ServerFixture, SmallFramesArriveWithinAPollEachWay) {
    server.onData = [](ConnectionId, std::span<const uint8_t>) {};  // no echo
    ClientProbe c;
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { Step({&c}); }, [&] { return c.connected == 1 && connected.size() == 1; }));
    const std::vector<uint8_t> small(40, 1);
    for (int k = 0; k < 6; ++k) {
        c.client.Send(small);  // traffic the other way in between
        server.Send(1, small);
        const size_t before = c.received.size();
        int polls = 0;
        while (c.received.size() == before && polls < 100) {
            Step({&c});
            ++polls;
        }
        EXPECT_EQ(c.received.size(), before + 1) << "message " << k << " held back";
    }
}
