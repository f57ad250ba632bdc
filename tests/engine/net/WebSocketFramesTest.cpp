// A client's frames as the server reads them, from bytes, and from a raw socket on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/net/NetTestUtil.h"
#include "engine/net/Transport.h"
#include "engine/net/WebSocketFrames.h"

using namespace brisko;
using Kind = WsClientFrameReader::Kind;

namespace {

using Bytes = std::vector<uint8_t>;

// A client frame: the first byte as given, the length in its shortest form unless
// lengthForm forces 126 or 127, masked with a fixed key unless told not to.
Bytes Frame(uint8_t first, const Bytes& payload, bool masked = true, int lengthForm = 0) {
    // The first byte goes in as given, so a test can set the final bit, the reserved bits and the
    // opcode to values a correct client would not send.
    Bytes f{first};
    const size_t n = payload.size();
    // The top bit of the second byte says that the frame is masked; the other seven bits hold the
    // length or the marker 126 or 127.
    const uint8_t m = masked ? 0x80 : 0;
    // Picks the length form, where 0 stands for a length that fits in the second byte itself: 125
    // gives 0, 300 gives 126 and 70000 gives 127. A forced form may be longer than the payload
    // needs.
    const int form = lengthForm ? lengthForm : n < 126 ? 0 : n <= 0xFFFF ? 126 : 127;
    if (form == 0) f.push_back(static_cast<uint8_t>(m | n));
    // Two length bytes follow, the high one first: 300 becomes 1 and 44.
    if (form == 126) f.insert(f.end(), {static_cast<uint8_t>(m | 126), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    if (form == 127) {
        f.push_back(static_cast<uint8_t>(m | 127));
        // Eight length bytes, the highest first. The cast to 64 bits keeps the shift by 56 defined
        // where size_t is narrower.
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i)));
    }
    const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
    if (masked) f.insert(f.end(), key, key + 4);
    // Masking XORs each byte with the four key bytes in turn, starting at the first key byte for
    // every frame.
    for (size_t i = 0; i < n; ++i) f.push_back(masked ? payload[i] ^ key[i & 3] : payload[i]);
    return f;
}

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// Joins frames into one run of bytes, the way a stream socket may deliver them, with no mark where
// one ends and the next begins.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One item from the reader with its payload copied. The error defaults to None so that the
// expected lists name it only for faults, and the defaulted comparison checks all three fields.
struct Seen {
    Kind kind;
    Bytes payload;
    TransportError error = TransportError::None;
    bool operator==(const Seen&) const = default;
};

// Everything the reader makes of the bytes, fed in pieces of the given size.
std::vector<Seen> ReadAll(const Bytes& bytes, size_t piece, size_t maxMessage = 1024) {
    WsClientFrameReader r(maxMessage);
    std::vector<Seen> seen;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        r.Append(std::span<const uint8_t>(bytes).subspan(at, std::min(piece, bytes.size() - at)));
        // One piece can complete several frames, so the reader is asked until it needs more bytes;
        // only then is the next piece added.
        for (;;) {
            auto item = r.Next();
            if (item.kind == Kind::NeedMore) break;
            seen.push_back({item.kind, Bytes(item.payload.begin(), item.payload.end()), item.error});
            // Reading stops at the first fault, so an expected list that ends in an error also
            // says which items came out before it.
            if (item.kind == Kind::Error) return seen;
        }
    }
    return seen;
}

}  // namespace

TEST(WebSocketFrames, ClientFramesReadWholeInAnyPiecesAndFaultsAreFinal) {
    // 70000 is above 65535, so this payload needs the 64-bit length form.
    const Bytes big(70000, 7);
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<Seen> want;
        // High enough for the 70000-byte message. The cases about the size limit set 1024 instead.
        size_t maxMessage = 100000;
    };
    const TransportError bad = TransportError::InvalidData;
    // First bytes used below: 0x82 is a whole binary message and 0x02 its first fragment, 0x00 a
    // middle fragment and 0x80 the last, 0x88 a close, 0x89 a ping, 0x8A a pong. A ping among
    // fragments comes out before the message, which is not complete yet. In the case told by the
    // header alone, 0x04 0x01 is a length of 1025, one over the limit, and no key or payload
    // follows. The two fragments of 600 bytes pass singly but make 1200 together.
    const std::vector<Case> cases = {
        {"a message of each length form",
         Cat({Frame(0x82, Text("hi")), Frame(0x82, Bytes(300, 1)), Frame(0x82, big), Frame(0x82, {})}),
         {{Kind::Message, Text("hi")}, {Kind::Message, Bytes(300, 1)}, {Kind::Message, big}, {Kind::Message, {}}}},
        {"fragments joined, a ping between them, pongs passed over",
         Cat({Frame(0x02, Text("ab")), Frame(0x89, Text("p")), Frame(0x8A, Text("q")), Frame(0x00, Text("cd")), Frame(0x80, Text("e"))}),
         {{Kind::Ping, Text("p")}, {Kind::Message, Text("abcde")}}},
        {"a close with its status", Frame(0x88, {0x03, 0xE8}), {{Kind::Close, {0x03, 0xE8}}}},
        {"text", Cat({Frame(0x81, Text("x")), Frame(0x82, Text("after"))}), {{Kind::Error, {}, bad}}},
        {"unmasked", Frame(0x82, Text("x"), false), {{Kind::Error, {}, bad}}},
        {"reserved bit", Frame(0xC2, Text("x")), {{Kind::Error, {}, bad}}},
        {"unknown opcode", Frame(0x83, Text("x")), {{Kind::Error, {}, bad}}},
        {"continuation first", Frame(0x80, Text("x")), {{Kind::Error, {}, bad}}},
        {"message inside a message", Cat({Frame(0x02, Text("a")), Frame(0x82, Text("b"))}), {{Kind::Error, {}, bad}}},
        {"fragmented ping", Frame(0x09, Text("p")), {{Kind::Error, {}, bad}}},
        {"long ping", Frame(0x89, Bytes(126, 0)), {{Kind::Error, {}, bad}}},
        {"close of one byte", Frame(0x88, {0x03}), {{Kind::Error, {}, bad}}},
        {"long form of a short length", Frame(0x82, Text("x"), true, 126), {{Kind::Error, {}, bad}}},
        {"64-bit form of a 16-bit length", Frame(0x82, Bytes(300, 0), true, 127), {{Kind::Error, {}, bad}}},
        {"top bit of a 64-bit length", Bytes{0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4},
         {{Kind::Error, {}, bad}}},
        {"over the limit, told by the header alone", Bytes{0x82, 0xFE, 0x04, 0x01}, {{Kind::Error, {}, TransportError::MessageTooLarge}}, 1024},
        {"fragments over the limit together",
         Cat({Frame(0x02, Bytes(600, 0)), Frame(0x80, Bytes(600, 0))}),
         {{Kind::Error, {}, TransportError::MessageTooLarge}},
         1024},
    };
    // The result must not depend on how the bytes are cut. Pieces of 1 split every header, pieces
    // of 3 end at shifting places within frames, and 1 << 20 is larger than any case, so
    // everything arrives at once.
    for (const auto& c : cases)
        for (size_t piece : {size_t{1}, size_t{3}, size_t{1 << 20}}) {
            EXPECT_EQ(ReadAll(c.bytes, piece, c.maxMessage), c.want) << c.what << ", pieces of " << piece;
        }
}

TEST(WebSocketFrames, ServerHeadersUseTheShortestLengthForm) {
    // Ten bytes is the longest header a server writes: two, plus eight of length. Server frames
    // carry no masking key.
    uint8_t h[10];
    EXPECT_EQ(WsServerFrameHeader(WsOpcode::Binary, 125, h), 2u);
    EXPECT_EQ(h[0], 0x82);
    // The plain length with the top bit clear, since the server does not mask its frames.
    EXPECT_EQ(h[1], 125);
    EXPECT_EQ(WsServerFrameHeader(WsOpcode::Pong, 126, h), 4u);
    EXPECT_EQ((Bytes{h, h + 4}), (Bytes{0x8A, 126, 0, 126}));
    EXPECT_EQ(WsServerFrameHeader(WsOpcode::Binary, 65536, h), 10u);
    // 65536 is 0x10000, so the 1 stands in the third byte from the end.
    EXPECT_EQ((Bytes{h, h + 10}), (Bytes{0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}));
}

namespace {

// A client on a plain socket: the upgrade request and whatever follows it in one write.
struct RawClient {
    // The connect is blocking and yet works before the server has polled: the kernel completes it
    // for a listening socket, and the server accepts it later.
    explicit RawClient(uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval tv{0, 1000};  // reads wait at most a millisecond
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { ::close(fd); }
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
    // would end the process. The ASSERT returns from Write alone, so the test itself runs on after
    // a failure.
    void Write(const Bytes& b) const { ASSERT_EQ(::send(fd, b.data(), b.size(), MSG_NOSIGNAL), static_cast<ssize_t>(b.size())); }
    // Reads what has come; false once the server has closed the connection.
    bool Read() {
        uint8_t buf[4096];
        // A negative result, such as the timeout when nothing has come, leaves open as it is and
        // returns true. Only 0, the end of the stream, counts as closed.
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) return open = false;
        if (n > 0) got.insert(got.end(), buf, buf + n);
        return true;
    }
    std::string GotText() const { return std::string(got.begin(), got.end()); }
    int fd = -1;
    bool connected = false;
    bool open = true;
    Bytes got;
};

const std::string kUpgrade =
    "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

}  // namespace

// Frames sent along with the upgrade request are read after the connection is announced;
// a ping is answered with its payload; a close is answered with its status, then the
// connection ends as a plain leave.
TEST(WebSocketFrames, APlainPeerReadsPipelinedFramesAnswersPingsAndCloses) {
    WebSocketServer server;
    // All the callbacks write to one list, so the test checks the order between different kinds of
    // event and not just their number.
    std::vector<std::string> events;
    server.onConnected = [&](ConnectionId) { events.push_back("connected"); };
    server.onData = [&](ConnectionId, std::span<const uint8_t> d) { events.push_back(std::string(d.begin(), d.end())); };
    server.onError = [&](ConnectionId, TransportError e, const std::string&) { events.push_back(ToString(e)); };
    server.onDisconnected = [&](ConnectionId) { events.push_back("gone"); };
    ASSERT_TRUE(server.Start(0));
    RawClient c(server.Port());
    ASSERT_TRUE(c.connected);
    // Everything goes out in one write, so the frames can already be in the server's hands while
    // it is still dealing with the upgrade request.
    c.Write(Cat({Text(kUpgrade), Frame(0x82, Text("one")), Frame(0x89, Text("hello?")), Frame(0x82, Text("two"))}));
    ASSERT_TRUE(nettest::PumpUntil([&] { server.Poll(), c.Read(); }, [&] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"connected", "one", "two"}));
    // The expected pong is unmasked: its first byte, the length 6 and the ping's own payload.
    const Bytes pong = Cat({Bytes{0x8A, 6}, Text("hello?")});
    // Waits until the response headers have ended with their blank line and the 8 bytes of the
    // pong have come after them, since a read may stop anywhere in between.
    ASSERT_TRUE(nettest::PumpUntil([&] { server.Poll(), c.Read(); }, [&] { return c.GotText().find("\r\n\r\n") != std::string::npos &&
                                                                                  c.got.size() >= c.GotText().find("\r\n\r\n") + 4 + pong.size(); }));
    EXPECT_EQ(c.GotText().rfind("HTTP/1.1 101", 0), 0u);
    EXPECT_EQ(Bytes(c.got.end() - static_cast<std::ptrdiff_t>(pong.size()), c.got.end()), pong);
    // Cleared so that the next bytes to arrive are the answer to the close, at the front of the
    // buffer.
    c.got.clear();
    c.Write(Frame(0x88, {0x03, 0xE8}));
    ASSERT_TRUE(nettest::PumpUntil([&] { server.Poll(), c.Read(); }, [&] { return c.got.size() >= 4; }));
    EXPECT_EQ(Bytes(c.got.begin(), c.got.begin() + 4), (Bytes{0x88, 2, 0x03, 0xE8}));
    ::shutdown(c.fd, SHUT_WR);
    // The close was answered above; the client now ends its own sending side and the server
    // reports the peer as gone.
    ASSERT_TRUE(nettest::PumpUntil([&] { server.Poll(), c.Read(); }, [&] { return events.back() == "gone"; }));
    EXPECT_EQ(events.size(), 4u) << "a close is a plain leave, not an error";
}

// A client that pings and never reads its pongs is dropped like any peer that stops
// reading, its queue within the bound.
TEST(WebSocketFrames, APingerThatNeverReadsIsDroppedWithItsQueueBounded) {
    constexpr size_t kBound = 64 * 1024;
    WebSocketServer server(TransportOptions{.maxSendQueueBytes = kBound});
    std::vector<TransportError> errors;
    server.onError = [&](ConnectionId, TransportError e, const std::string&) { errors.push_back(e); };
    ASSERT_TRUE(server.Start(0));
    RawClient c(server.Port());
    const int small = 4096;
    ::setsockopt(c.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // the pongs back up soon
    ASSERT_TRUE(c.connected);
    c.Write(Text(kUpgrade));
    // From here on only the server is polled and c.Read is never called, so the answers pile up
    // first in the kernel's buffers and then in the server's queue.
    ASSERT_TRUE(nettest::PumpUntil([&] { server.Poll(); }, [&] { return server.ConnectionCount() == 1; }));
    Bytes pings;
    for (int i = 0; i < 100; ++i) {
        // 125 bytes is the largest payload a ping may carry. With 2 bytes of header and 4 of key
        // each frame is 131 bytes, so the block is 13100 bytes long.
        const Bytes ping = Frame(0x89, Bytes(125, static_cast<uint8_t>(i)));
        pings.insert(pings.end(), ping.begin(), ping.end());
    }
    size_t most = 0, at = 0;  // a write may take part of the pings: the next goes on from there
    int writes = 0;
    ASSERT_TRUE(nettest::PumpUntil(
        [&] {
            // MSG_DONTWAIT is needed because one thread plays both ends: a send that blocked on a
            // full socket would keep the server from ever being polled again.
            const ssize_t n = ::send(c.fd, pings.data() + at, pings.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            // Wraps to the start at the end of the block, which is also the end of a frame, so the
            // server sees an unbroken run of whole pings. After a failed send the place stays as
            // it was.
            if (n > 0) at = (at + static_cast<size_t>(n)) % pings.size(), ++writes;
            server.Poll();
            most = std::max(most, server.QueuedBytes(1));
        },
        [&] { return !errors.empty() || writes > 20000; }, 1000000, 20.0));
    // Also fails if the loop ended by its count of writes, because then no error was recorded.
    EXPECT_EQ(errors, std::vector<TransportError>{TransportError::SendQueueFull});
    EXPECT_LE(most, kBound);
}
