// Secure WebSockets on loopback: a TLS server and clients that check its certificate, the
// ones it refuses, and servers that cannot start from their files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include "engine/net/NetTestUtil.h"
#include "engine/net/Transport.h"

using namespace brisko;
using nettest::PumpUntil;

namespace {

const std::string kTls = BRISKO_TLS_DIR;
const std::string kCert = kTls + "/server-cert.pem";
const std::string kKey = kTls + "/server-key.pem";
const std::string kOtherCert = kTls + "/other-cert.pem";
const std::string kOtherKey = kTls + "/other-key.pem";

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string ReadAll(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TransportOptions TlsServerOptions(double handshakeTimeout = 3) {
    TransportOptions o;
    o.serverHandshakeTimeout = handshakeTimeout;
    o.tlsCertificateFile = kCert;
    o.tlsKeyFile = kKey;
    return o;
}

TransportOptions TlsClientOptions(const std::string& caFile = kCert) {
    TransportOptions o;
    o.useTls = true;
    o.tlsCaFile = caFile;
    return o;
}

struct Client {
    explicit Client(TransportOptions o) : client(std::move(o)) {
        client.onConnected = [this] { ++connected; };
        client.onDisconnected = [this] { ++disconnected; };
        client.onError = [this](TransportError e, const std::string& text) { errors.emplace_back(e, text); };
        client.onData = [this](std::span<const uint8_t> d) { received.emplace_back(d.begin(), d.end()); };
    }
    WebSocketClient client;
    int connected = 0, disconnected = 0;
    std::vector<std::pair<TransportError, std::string>> errors;
    std::vector<std::vector<uint8_t>> received;
};

struct TlsFixture : ::testing::Test {
    void SetUp() override {
        logs = std::make_shared<CapturingLogger>();
        previous = TransportLog::SetLogger(logs);
    }
    void TearDown() override { TransportLog::SetLogger(previous); }
    /// A server that echoes every frame and counts its events.
    void StartServer(WebSocketServer& server) {
        server.onConnected = [this](ConnectionId id) { serverConnected.push_back(id); };
        server.onDisconnected = [this](ConnectionId) { ++serverDisconnected; };
        server.onData = [&server, this](ConnectionId id, std::span<const uint8_t> d) {
            serverReceived.emplace_back(d.begin(), d.end());
            server.Send(id, d);
        };
        ASSERT_TRUE(server.Start(0)) << server.StartError();
    }
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> previous;
    std::vector<ConnectionId> serverConnected;
    int serverDisconnected = 0;
    std::vector<std::vector<uint8_t>> serverReceived;
};

}  // namespace

// By address and by name (the name is sent as SNI and checked against the certificate).
TEST_F(TlsFixture, WssMessagesCrossBothWaysThenCloseAfterSendEndsCleanly) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        serverConnected.clear();
        serverReceived.clear();
        serverDisconnected = 0;
        WebSocketServer server(TlsServerOptions());
        StartServer(server);
        EXPECT_TRUE(server.UsesTls());
        Client c(TlsClientOptions());
        auto step = [&] {
            server.Poll();
            c.client.Poll();
        };
        c.client.Connect(host, server.Port());
        ASSERT_TRUE(PumpUntil(step, [&] { return c.connected == 1 && serverConnected.size() == 1; })) << logs->Entries().size();
        // Up to the frame size limit, so a frame spans several TLS records.
        const std::vector<uint8_t> big(200 * 1024, 0x5a);
        ASSERT_TRUE(c.client.Send(Bytes("hello")));
        ASSERT_TRUE(c.client.Send(big));
        ASSERT_TRUE(PumpUntil(step, [&] { return c.received.size() == 2; }));
        EXPECT_EQ(serverReceived, (std::vector<std::vector<uint8_t>>{Bytes("hello"), big}));
        EXPECT_EQ(c.received, serverReceived) << "the echo came back";
        // A frame with runs of a shared block arrives whole over TLS too.
        auto block = std::make_shared<std::vector<uint8_t>>(Bytes("xxsharedyy"));
        ASSERT_TRUE(server.Send(serverConnected[0], Bytes("[]"), SharedRuns{.block = block, .runs = {{2, 8}}, .at = 1}));
        ASSERT_TRUE(PumpUntil(step, [&] { return c.received.size() == 3; }));
        EXPECT_EQ(c.received.back(), Bytes("[shared]"));
        // The server's last words arrive, then the end of the stream, with no error.
        ASSERT_TRUE(server.Send(serverConnected[0], Bytes("bye")));
        server.DisconnectAfterSend(serverConnected[0]);
        ASSERT_TRUE(PumpUntil(step, [&] { return c.disconnected == 1 && serverDisconnected == 1; }));
        EXPECT_EQ(c.received.back(), Bytes("bye"));
        EXPECT_TRUE(c.errors.empty()) << c.errors.front().second;
    }
}

// Peer verification stays on: a certificate the client cannot trust, or one for another
// name, is refused before any WebSocket traffic.
TEST_F(TlsFixture, WssClientRefusesAServerItCannotVerify) {
    struct Case {
        const char* name;
        std::string caFile;
        std::string host;
        std::string says;
    };
    const Case cases[] = {
        {"another CA", kOtherCert, "127.0.0.1", "certificate was not accepted"},
        {"system roots only", "", "127.0.0.1", "certificate was not accepted"},
        {"another host name", kCert, "elsewhere.test", "mismatch"},
        {"a CA file that is missing", kTls + "/no-such-ca.pem", "127.0.0.1", "no-such-ca.pem"},
        {"a CA file that is not PEM", kTls + "/../TlsTransportTest.cpp", "127.0.0.1", "TlsTransportTest.cpp"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        serverConnected.clear();
        WebSocketServer server(TlsServerOptions());
        StartServer(server);
        TransportOptions o = TlsClientOptions(k.caFile);
        o.hostLookup = [](const std::string&, std::string&) { return std::vector<std::string>{"127.0.0.1"}; };
        Client c(o);
        auto step = [&] {
            server.Poll();
            c.client.Poll();
        };
        c.client.Connect(k.host, server.Port());
        ASSERT_TRUE(PumpUntil(step, [&] { return c.disconnected == 1; }));
        ASSERT_EQ(c.errors.size(), 1u);
        EXPECT_EQ(c.errors[0].first, TransportError::ConnectFailed);
        EXPECT_NE(c.errors[0].second.find(k.says), std::string::npos) << c.errors[0].second;
        EXPECT_EQ(c.connected, 0);
        EXPECT_TRUE(serverConnected.empty());
        EXPECT_FALSE(c.client.IsConnected());
    }
}

// A peer that does not speak the server's kind of WebSocket never becomes a connection.
TEST_F(TlsFixture, WssAndPlainPeersDoNotMix) {
    struct Case {
        const char* name;
        bool serverTls, clientTls;
    };
    for (const Case& k : {Case{"plain client, TLS server", true, false}, Case{"TLS client, plain server", false, true}}) {
        SCOPED_TRACE(k.name);
        serverConnected.clear();
        WebSocketServer server(k.serverTls ? TlsServerOptions() : TransportOptions{});
        StartServer(server);
        Client c(k.clientTls ? TlsClientOptions() : TransportOptions{});
        auto step = [&] {
            server.Poll();
            c.client.Poll();
        };
        c.client.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(PumpUntil(step, [&] { return c.disconnected == 1; }));
        ASSERT_EQ(c.errors.size(), 1u);
        EXPECT_EQ(c.errors[0].first, TransportError::ConnectFailed);
        EXPECT_TRUE(serverConnected.empty());
    }
}

// A socket that connects and never starts TLS is closed by the server once the handshake
// timeout has passed; one that completes TLS but never asks for the upgrade too.
TEST_F(TlsFixture, WssSilentConnectionsAreDroppedAfterTheHandshakeTimeout) {
    namespace asio = boost::asio;
    WebSocketServer server(TlsServerOptions(0.3));
    StartServer(server);
    asio::io_context ioc;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.load_verify_file(kCert);
    ctx.set_verify_mode(asio::ssl::verify_peer);
    asio::ip::tcp::socket silent(ioc);
    asio::ssl::stream<asio::ip::tcp::socket> quietTls(ioc, ctx);
    const asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), server.Port());
    silent.connect(ep);
    quietTls.next_layer().connect(ep);
    bool tlsDone = false, silentEnded = false, quietEnded = false;
    quietTls.async_handshake(asio::ssl::stream_base::client, [&](boost::system::error_code ec) {
        tlsDone = !ec;
        if (ec) quietEnded = true;
    });
    uint8_t silentByte = 0, quietByte = 0;
    silent.async_read_some(asio::buffer(&silentByte, 1), [&](boost::system::error_code ec, size_t) { silentEnded = bool(ec); });
    auto step = [&] {
        server.Poll();
        ioc.poll();
        if (tlsDone) {
            tlsDone = false;  // the TLS handshake is over; now wait, saying nothing more
            quietTls.async_read_some(asio::buffer(&quietByte, 1), [&](boost::system::error_code ec, size_t) { quietEnded = bool(ec); });
        }
    };
    ASSERT_TRUE(PumpUntil(step, [&] { return silentEnded && quietEnded; }, 10000000, 10.0))
        << "the server still holds " << (silentEnded ? "the quiet TLS socket" : "the silent socket");
    EXPECT_TRUE(serverConnected.empty());
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "TLS handshake failed from 127.0.0.1"));
    EXPECT_TRUE(logs->Contains(LogLevel::Warning, "[WebSocket] handshake failed from 127.0.0.1"));
    // The server still takes a real client afterwards.
    Client c(TlsClientOptions());
    c.client.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { server.Poll(); c.client.Poll(); }, [&] { return c.connected == 1; }));
}

// Start fails with a reason that names the file; the key's contents never reach the log.
TEST_F(TlsFixture, TlsServerStartFailsOnFilesItCannotUse) {
    struct Case {
        const char* name;
        std::string cert, key;
        std::string says;
    };
    const Case cases[] = {
        {"missing certificate", kTls + "/absent-cert.pem", kKey, "absent-cert.pem"},
        {"missing key", kCert, kTls + "/absent-key.pem", "absent-key.pem"},
        {"key of another certificate", kCert, kOtherKey, "does not match"},
        {"a key in place of the certificate", kKey, kKey, "certificate chain"},
        {"a certificate in place of the key", kCert, kCert, "private key"},
        {"no key at all", kCert, "", "both a certificate file and a key file"},
        {"no certificate at all", "", kKey, "both a certificate file and a key file"},
    };
    const std::string keyText = ReadAll(kKey), otherKeyText = ReadAll(kOtherKey);
    ASSERT_GT(keyText.size(), 200u);
    // A line from the middle of each key: none may be logged.
    const std::string keyLine = keyText.substr(keyText.find('\n', 100) + 1, 40);
    const std::string otherKeyLine = otherKeyText.substr(otherKeyText.find('\n', 100) + 1, 40);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        logs->Clear();
        TransportOptions o;
        o.tlsCertificateFile = k.cert;
        o.tlsKeyFile = k.key;
        WebSocketServer server(o);
        EXPECT_FALSE(server.Start(0));
        EXPECT_FALSE(server.IsActive());
        EXPECT_EQ(server.Port(), 0);
        EXPECT_NE(server.StartError().find(k.says), std::string::npos) << server.StartError();
        EXPECT_TRUE(logs->Contains(LogLevel::Error, k.says));
        for (const auto& e : logs->Entries()) {
            EXPECT_EQ(e.text.find(keyLine), std::string::npos);
            EXPECT_EQ(e.text.find(otherKeyLine), std::string::npos);
            EXPECT_EQ(e.text.find("PRIVATE KEY"), std::string::npos);
        }
    }
    // The same server object starts once it is given a matching pair.
    WebSocketServer good(TlsServerOptions());
    EXPECT_TRUE(good.Start(0));
    EXPECT_TRUE(good.StartError().empty());
}
