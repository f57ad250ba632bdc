#include "engine/net/Transport.h"

#include <algorithm>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <chrono>
#include <filesystem>
#include <type_traits>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "engine/net/IdTable.h"
#include "engine/net/NetBuffer.h"
#include "engine/net/WebSocketFrames.h"

namespace brisko {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace asio = boost::asio;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;


namespace {

using Clock = std::chrono::steady_clock;

TransportError Classify(const error_code& ec) {
    // A TLS peer that ends the TCP stream without a TLS close has still just gone: frames
    // carry their own lengths, so nothing can have been cut short unseen.
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == beast::error::timeout || ec == asio::ssl::error::stream_truncated)
        return ec == beast::error::timeout ? TransportError::SocketError : TransportError::None;
    if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow)
        return TransportError::MessageTooLarge;
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category() || ec == beast::http::error::end_of_stream)
        return TransportError::InvalidData;
    return TransportError::SocketError;
}

Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(s, 0.001)));
}

struct PeerBase;

/// The WebSocket close status and short reason a server sends for a close it decides.
struct CloseStatus {
    uint16_t code = 1000;
    std::string reason;
};

CloseStatus StatusFor(TransportError e) {
    switch (e) {
        case TransportError::None: return {1000, ""};
        case TransportError::InvalidData: return {1003, "unsupported data"};
        case TransportError::MessageTooLarge: return {1009, "message too big"};
        case TransportError::RateLimited: return {1008, "limits: too many messages"};
        case TransportError::SendQueueFull: return {1008, "limits: not reading"};
        case TransportError::TimedOut: return {1008, "limits: nothing heard"};
        case TransportError::Refused: return {1013, "try again later: server full"};
        default: return {1011, "server error"};
    }
}

/// The status for a fault in the peer's own frames.
CloseStatus FrameFaultStatus(TransportError e, std::string_view why) {
    if (e == TransportError::MessageTooLarge) return {1009, "message too big"};
    if (why == "text frame") return {1003, "unsupported data: text frame"};
    return {1002, "protocol error: " + std::string(why)};
}

/// The words for a drop's reason in the log's summary of drops.
const char* DropKind(TransportError e) {
    switch (e) {
        case TransportError::InvalidData: return "bad data";
        case TransportError::MessageTooLarge: return "too big";
        case TransportError::TimedOut: return "timeouts";
        case TransportError::RateLimited: return "over the rate";
        case TransportError::SendQueueFull: return "not reading";
        case TransportError::Refused: return "refused";
        default: return "socket errors";
    }
}

/// How long a closing connection waits for the peer's answer to its Close frame.
constexpr double kCloseLingerSeconds = 1.0;

// The polls of a server's peers: which poll this is, and the peers that used up their
// frames in it, so a poll need not visit every peer to renew their budgets.
struct PollState {
    uint64_t generation = 0;
    std::vector<std::weak_ptr<PeerBase>> paused;
};

// One WebSocket connection: a read loop, bounded per poll, and a bounded queue of frames
// to write. The limits live here; the stream (plain or TLS) is the derived peer's.
struct PeerBase : std::enable_shared_from_this<PeerBase> {
    PeerBase(const asio::any_io_executor& ex, const TransportOptions& o) : closeTimer(ex), options(o) {}
    virtual ~PeerBase() = default;

    virtual void Begin() = 0;
    /// The server's own read readiness says the socket has bytes (peers that read frames
    /// themselves).
    virtual void Readable() {}
    virtual bool Tls() const = 0;

    void OnRead(const error_code& ec, bool binary) {
        reading = false;
        if (closed) return;
        if (ec) return Close(Classify(ec), ec.message());
        if (!binary) {
            const CloseStatus status = FrameFaultStatus(TransportError::InvalidData, "text frame");
            return CloseWithStatus(TransportError::InvalidData, "text frame", status);
        }
        const size_t size = buffer.size();
        if (!closing) {
            auto data = buffer.cdata();
            message.assign(static_cast<const uint8_t*>(data.data()), static_cast<const uint8_t*>(data.data()) + data.size());
        }
        buffer.consume(size);
        if (!closing && onMessage) onMessage(std::span<const uint8_t>(message));
        if (closed || SpendFrame()) return;
        Read();
    }
    /// Counts a frame taken in this poll; true when that was the last of the budget, and
    /// the peer now waits for the next poll. A peer with more frames waiting gets the rest
    /// then, so one fast sender cannot hold the poll (and the frame) for everyone else.
    bool SpendFrame() {
        if (pollState && pollSeen != pollState->generation) {
            pollSeen = pollState->generation;
            framesThisPoll = 0;
        }
        if (++framesThisPoll < std::max(options.maxFramesPerPoll, 1)) return false;
        paused = true;
        if (pollState) pollState->paused.push_back(weak_from_this());
        return true;
    }
    /// A new poll: the peer's budget is full again.
    void Resume() {
        framesThisPoll = 0;
        if (paused && !closed) {
            paused = false;
            Read();
        }
    }
    /// Queues a frame (control frames only from a peer that writes its frames itself).
    bool Send(std::vector<uint8_t>&& data, WsOpcode op = WsOpcode::Binary, SharedRuns&& shared = {}) {
        if (closed || closing) return false;
        const size_t size = data.size() + shared.Bytes();
        // One frame always fits in an empty queue.
        if (!queue.empty() && queuedBytes + size > options.maxSendQueueBytes) {
            CloseWithStatus(TransportError::SendQueueFull, Format("{0} bytes waiting, the peer is not reading", queuedBytes),
                            StatusFor(TransportError::SendQueueFull));
            return false;
        }
        // Only a peer that writes its frames itself writes shared runs from where they are.
        if (shared.block && !WritesFramesItself()) {
            std::vector<uint8_t> whole;
            whole.reserve(size);
            whole.insert(whole.end(), data.begin(), data.begin() + static_cast<long>(shared.at));
            for (auto [b, e] : shared.runs) whole.insert(whole.end(), shared.block->begin() + static_cast<long>(b), shared.block->begin() + static_cast<long>(e));
            whole.insert(whole.end(), data.begin() + static_cast<long>(shared.at), data.end());
            data = std::move(whole);
            shared = {};
        }
        queuedBytes += size;
        queue.push_back(std::move(data));
        queueOps.push_back(op);
        queueShared.push_back(std::move(shared));
        if (!writing) Write();
        return true;
    }
    void OnWritten(const error_code& ec) {
        writing = false;
        if (closed) return;
        if (ec) return Close(Classify(ec), ec.message());
        queuedBytes -= queue.front().size();
        FrameBuffers::Give(std::move(queue.front()));
        queue.pop_front();
        queueOps.pop_front();
        queueShared.pop_front();
        if (!queue.empty()) Write();
        else if (closing) FinishClosing();
    }
    /// Writes what is queued, then (a server's peer) a Close frame with the status, then
    /// ends the connection: the peer reads every byte, then the end of the stream. Bounded
    /// by the handshake timeout.
    void CloseAfterSend(const CloseStatus* status) {
        if (closed || closing) return;
        closing = true;
        onMessage = nullptr;
        if (status && serverSide) QueueCloseFrame(*status);
        closeTimer.expires_after(Seconds(options.handshakeTimeout));
        closeTimer.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->Close(TransportError::None, "");
        });
        if (writing) return;
        if (queue.empty()) FinishClosing();
        else Write();
    }
    /// A close the server decides: its owner hears of it at once, while the peer gets the
    /// frame being written, then a Close frame with the status and a short reason (what
    /// else was queued is dropped), then the end of the stream. The socket closes when the
    /// peer answers or after a second. A client's own peer just closes.
    void CloseWithStatus(TransportError reason, std::string text, const CloseStatus& status) {
        if (closed) return;
        if (!serverSide || closing) return Close(reason, std::move(text));
        if (auto cb = std::move(onClosed)) {
            onClosed = nullptr;
            asio::post(closeTimer.get_executor(), [cb = std::move(cb), reason, text = std::move(text)] { cb(reason, text); });
        }
        onMessage = nullptr;
        closing = true;
        DropUnsentFrames();
        QueueCloseFrame(status);
        closeTimer.expires_after(Seconds(kCloseLingerSeconds));
        closeTimer.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->Close(TransportError::None, "");
        });
        if (!writing) Write();
    }
    /// A Close frame behind what is queued, past the queue's bound (it is the last frame).
    void QueueCloseFrame(const CloseStatus& status) {
        std::vector<uint8_t> payload{static_cast<uint8_t>(status.code >> 8), static_cast<uint8_t>(status.code & 0xff)};
        payload.insert(payload.end(), status.reason.begin(), status.reason.begin() + static_cast<long>(std::min<size_t>(status.reason.size(), 123)));
        closeStatus = status;
        queuedBytes += payload.size();
        queue.push_back(std::move(payload));
        queueOps.push_back(WsOpcode::Close);
        queueShared.emplace_back();
    }
    void FinishClosing() {
        ShutdownSend();
        // The read loop sees the peer's end of the stream (or its Close answer) and closes.
        Linger();
    }
    /// Closes the socket; the close callback runs from the io context, never inside the
    /// caller (which may be this peer's own message callback).
    void Close(TransportError reason, std::string text) {
        if (closed) return;
        closed = true;
        closeTimer.cancel();
        CloseSocket();
        queue.clear();
        queueOps.clear();
        queueShared.clear();
        queuedBytes = 0;
        if (auto cb = std::move(onClosed)) {
            onClosed = nullptr;
            asio::post(closeTimer.get_executor(), [cb = std::move(cb), reason, text = std::move(text)] { cb(reason, text); });
        }
        onMessage = nullptr;
    }

    asio::steady_timer closeTimer;
    const TransportOptions options;
    beast::flat_buffer buffer;
    std::vector<uint8_t> message;
    std::deque<std::vector<uint8_t>> queue;
    std::deque<WsOpcode> queueOps;  // each queued frame's kind (a peer that writes frames itself)
    std::deque<SharedRuns> queueShared;  // each queued frame's shared runs, if it has any
    virtual bool WritesFramesItself() const = 0;
    int readEpoll = -1;             // the server's read readiness set this peer is in, if any
    size_t queuedBytes = 0;
    bool writing = false;
    bool reading = false;
    bool paused = false;
    bool closing = false;
    bool closed = false;
    int framesThisPoll = 0;
    bool serverSide = false;  // a server's peer: the closes it decides send a Close frame
    CloseStatus closeStatus;  // of the Close frame queued, if any
    std::shared_ptr<PollState> pollState;  // a server's peer: budgets renewed by generation
    uint64_t pollSeen = 0;
    std::string address;
    std::function<void(std::span<const uint8_t>)> onMessage;
    std::function<void(TransportError, const std::string&)> onClosed;

    /// Tells the peer the server is going away, if its socket takes that at once (Stop()
    /// runs no more socket work).
    virtual void SayGoingAway() {}

protected:
    virtual void Read() = 0;
    virtual void Write() = 0;
    virtual void ShutdownSend() = 0;
    virtual void CloseSocket() = 0;
    /// Drops the queued frames, but one already part written.
    virtual void DropUnsentFrames() = 0;
    /// Reads on after the end of what was sent, until the peer ends too.
    virtual void Linger() = 0;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
// A server's plain peer: the stream only answers its upgrade; past it the peer reads and
// writes its frames on the bare socket itself.
using BareStream = tcp::socket;

template <class Stream>
struct Peer final : PeerBase {
    template <class... Args>
    Peer(const asio::any_io_executor& ex, const TransportOptions& o, Args&&... args)
        : PeerBase(ex, o), ws(std::forward<Args>(args)...) {}

    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;
    static constexpr bool kBare = std::is_same_v<Stream, BareStream>;
    bool Tls() const override { return kTls; }
    bool WritesFramesItself() const override { return kBare; }
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(ws); }
    tcp::socket& Socket() {
        if constexpr (kBare) return ws.next_layer();
        else return Tcp().socket();
    }
    std::shared_ptr<Peer> Self() { return std::static_pointer_cast<Peer>(shared_from_this()); }

    void Begin() override {
        if constexpr (kBare) {
            // The server's read readiness starts the reading; bytes that came with the
            // handshake are read at the next poll, after the connection is announced.
            if (reader.Buffered() > 0 && pollState) {
                paused = true;
                pollState->paused.push_back(weak_from_this());
            }
            return;
        }
        // Past the handshake the stream keeps no timers of its own: the owner watches for
        // silent peers, and a timer armed on every read costs each frame.
        ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
        ws.binary(true);
        // One frame per message, in one write: split, a batch costs a system call a piece.
        ws.auto_fragment(false);
        ws.read_message_max(options.maxMessageSize);
        Read();
    }
    void Read() override {
        if constexpr (kBare) return ReadReady();
        reading = true;
        ws.async_read(buffer, [self = Self()](error_code ec, size_t) {
            // The peer said it closes: whatever the socket says after that is the same end.
            if (ec && self->ws.reason().code != websocket::close_code::none) ec = websocket::error::closed;
            self->OnRead(ec, self->ws.got_binary());
        });
    }
    void Readable() override {
        if constexpr (kBare) ReadReady();
    }
    // A bare peer reads its frames itself: what the socket has, as frames, within the
    // poll's budget; a peer over it waits for the next poll with the rest unread.
    void ReadReady() {
        if (inRead || closed || paused) return;
        inRead = true;
        const auto keep = shared_from_this();  // a callback may end the connection
        static thread_local uint8_t scratch[64 * 1024];
        while (Deliver()) {
            const ssize_t n = ::recv(Socket().native_handle(), scratch, sizeof scratch, MSG_DONTWAIT);
            if (n > 0) {
                reader.Append(std::span<const uint8_t>(scratch, static_cast<size_t>(n)));
                // Short of the buffer: the socket is empty, and its readiness says when
                // more comes, so no call just to hear that there is nothing.
                if (static_cast<size_t>(n) < sizeof scratch) {
                    Deliver();
                    break;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) Close(TransportError::None, "");
            else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                const error_code ec(errno, asio::error::get_system_category());
                Close(Classify(ec), ec.message());
            }
            break;
        }
        inRead = false;
    }
    /// Hands on the whole frames read so far; true when the reader needs more bytes.
    bool Deliver() {
        for (;;) {
            if (closed || paused) return false;
            const WsClientFrameReader::Item item = reader.Next();
            switch (item.kind) {
                case WsClientFrameReader::Kind::NeedMore: return true;
                case WsClientFrameReader::Kind::Error:
                    CloseWithStatus(item.error, item.why, FrameFaultStatus(item.error, item.why));
                    return false;
                case WsClientFrameReader::Kind::Ping:
                    // A pinger that never reads runs into the queue's bound like any other.
                    if (!closing) Send(ToVector(item.payload), WsOpcode::Pong);
                    break;
                case WsClientFrameReader::Kind::Close:
                    // The peer is going: answer with its status, then end once it has it.
                    // A peer answering the server's own Close is done.
                    if (closing) {
                        Close(TransportError::None, "");
                        return false;
                    }
                    Send(ToVector(item.payload.first(std::min<size_t>(item.payload.size(), 2))), WsOpcode::Close);
                    CloseAfterSend(nullptr);
                    break;
                case WsClientFrameReader::Kind::Message:
                    if (!closing && onMessage) onMessage(item.payload);
                    break;
            }
            if (closed || (!closing && SpendFrame())) return false;
        }
    }
    static std::vector<uint8_t> ToVector(std::span<const uint8_t> b) { return {b.begin(), b.end()}; }
    WsClientFrameReader reader{options.maxMessageSize};
    bool inRead = false;

    void Write() override {
        if constexpr (kBare) return WriteFrames();
        writing = true;
        if (queueOps.front() == WsOpcode::Close) {
            // The stream's own closing handshake: the Close frame, the peer's answer, the end.
            websocket::close_reason why(static_cast<websocket::close_code>(closeStatus.code), closeStatus.reason);
            ws.async_close(why, [self = Self()](error_code) {
                self->writing = false;
                self->Close(TransportError::None, "");
            });
            return;
        }
        ws.async_write(asio::buffer(queue.front()), [self = Self()](error_code ec, size_t) { self->OnWritten(ec); });
    }
    void DropUnsentFrames() override {
        // What is on its way stays: a frame cut short would break the stream.
        size_t keep = 0;
        if constexpr (kBare) keep = written > 0 ? 1 : 0;
        else keep = writing ? 1 : 0;
        if constexpr (kBare)
            if (!keep) headerSize = 0;
        while (queue.size() > keep) {
            FrameBuffers::Give(std::move(queue.back()));
            queue.pop_back();
            queueOps.pop_back();
            queueShared.pop_back();
        }
        queuedBytes = 0;
        for (size_t i = 0; i < queue.size(); ++i) queuedBytes += queue[i].size() + queueShared[i].Bytes();
    }
    void Linger() override {
        if constexpr (kBare) {
            // Out of the server's readiness set: the connection may already be gone from
            // its table. The socket's own readiness drives the reads from here.
            if (readEpoll >= 0) {
                ::epoll_ctl(readEpoll, EPOLL_CTL_DEL, Socket().native_handle(), nullptr);
                readEpoll = -1;
            }
            paused = false;
            ReadReady();
            if (closed) return;
            Socket().async_wait(tcp::socket::wait_read, [self = Self()](error_code ec) {
                if (self->closed) return;
                if (ec) return self->Close(TransportError::None, "");
                self->Linger();
            });
        } else {
            if (!reading && !paused) Read();
        }
    }
    void SayGoingAway() override {
        if constexpr (kBare) {
            if (closed || closing || written > 0) return;
            uint8_t frame[10 + 2 + 32];
            static constexpr char kWhy[] = "going away: shutdown";
            const size_t payload = 2 + sizeof kWhy - 1;
            const size_t h = WsServerFrameHeader(WsOpcode::Close, payload, frame);
            frame[h] = 1001 >> 8;
            frame[h + 1] = 1001 & 0xff;
            std::memcpy(frame + h + 2, kWhy, sizeof kWhy - 1);
            (void)::send(Socket().native_handle(), frame, h + payload, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    // A bare peer writes its frames itself, header and payload in one call, straight from
    // the queue: no composed write operation per frame. A socket that takes only part of a
    // frame is waited on until it takes more. Its pongs and close reply queue behind the
    // frames before them, so nothing ever cuts into a frame.
    void WriteFrames() {
        writing = true;
        while (!queue.empty()) {
            const std::vector<uint8_t>& frame = queue.front();
            const SharedRuns& shared = queueShared.front();
            const size_t size = frame.size() + shared.Bytes();
            if (!headerSize) headerSize = WsServerFrameHeader(queueOps.front(), size, header);
            // Header, the frame's bytes and any shared runs inside them, less what has gone.
            iovec parts[3 + SharedRuns::kMaxRuns];
            size_t n = 0;
            auto add = [&](const uint8_t* p, size_t length) {
                if (length > 0) parts[n++] = {const_cast<uint8_t*>(p), length};
            };
            add(header, headerSize);
            if (!shared.block) {
                add(frame.data(), frame.size());
            } else {
                add(frame.data(), shared.at);
                for (auto [b, e] : shared.runs) add(shared.block->data() + b, e - b);
                add(frame.data() + shared.at, frame.size() - shared.at);
            }
            size_t first = 0;
            for (size_t skip = written; first < n && skip > 0;) {
                if (skip >= parts[first].iov_len) {
                    skip -= parts[first++].iov_len;
                } else {
                    parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + skip;
                    parts[first].iov_len -= skip;
                    skip = 0;
                }
            }
            msghdr msg{};
            msg.msg_iov = parts + first;
            msg.msg_iovlen = n - first;
            const ssize_t sent = ::sendmsg(Socket().native_handle(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    Socket().async_wait(tcp::socket::wait_write, [self = Self()](error_code ec) {
                        if (self->closed) return;
                        if (ec) return self->Close(Classify(ec), ec.message());
                        self->WriteFrames();
                    });
                    return;
                }
                const error_code ec(errno, asio::error::get_system_category());
                return Close(Classify(ec), ec.message());
            }
            written += static_cast<size_t>(sent);
            if (written < headerSize + size) continue;
            queuedBytes -= size;
            FrameBuffers::Give(std::move(queue.front()));
            queue.pop_front();
            queueOps.pop_front();
            queueShared.pop_front();
            written = headerSize = 0;
        }
        writing = false;
        if (closing) FinishClosing();
    }
    uint8_t header[10] = {};
    size_t headerSize = 0;  // of the frame at the queue's front, once begun
    size_t written = 0;     // bytes of that frame (header first) already written
    void ShutdownSend() override {
        error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
    void CloseSocket() override {
        if (readEpoll >= 0) {
            ::epoll_ctl(readEpoll, EPOLL_CTL_DEL, Socket().native_handle(), nullptr);
            readEpoll = -1;
        }
        error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
    }

    websocket::stream<Stream> ws;
};

using PlainPeer = Peer<PlainStream>;
using BarePeer = Peer<BareStream>;
using TlsPeer = Peer<TlsStream>;

/// The reason a TLS handshake failed, with the certificate check's own words when that
/// was it.
std::string TlsFailure(TlsPeer& p, const error_code& ec) {
    const long verify = SSL_get_verify_result(p.ws.next_layer().native_handle());
    if (ec.category() == asio::error::get_ssl_category() && verify != X509_V_OK)
        return Format("TLS: the server's certificate was not accepted: {0}", X509_verify_cert_error_string(verify));
    return "TLS handshake failed: " + ec.message();
}

std::string OpenSslReason(const error_code& ec) {
    ERR_clear_error();
    return ec.message();
}

/// The server's TLS context from a certificate chain and a key, or null with the reason
/// (naming the file, never quoting it).
std::shared_ptr<asio::ssl::context> MakeServerTls(const std::string& certFile, const std::string& keyFile, std::string& error) {
    if (certFile.empty() || keyFile.empty()) {
        error = "TLS needs both a certificate file and a key file";
        return nullptr;
    }
    for (const auto* f : {&certFile, &keyFile}) {
        std::error_code fec;
        if (!std::filesystem::is_regular_file(*f, fec)) {
            error = Format("TLS {0} file {1} does not exist or is not a file", f == &certFile ? "certificate" : "key", *f);
            return nullptr;
        }
    }
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                     asio::ssl::context::no_sslv3 | asio::ssl::context::single_dh_use);
    // A key that needs a pass phrase fails here instead of asking on the terminal.
    ctx->set_password_callback([](size_t, asio::ssl::context::password_purpose) { return std::string(); });
    error_code ec;
    ctx->use_certificate_chain_file(certFile, ec);
    if (ec) {
        error = Format("cannot use {0} as the TLS certificate chain: {1}", certFile, OpenSslReason(ec));
        return nullptr;
    }
    ctx->use_private_key_file(keyFile, asio::ssl::context::pem, ec);
    if (ec && ec.category() == asio::error::get_ssl_category() &&
        ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == X509_R_KEY_VALUES_MISMATCH) {
        ERR_clear_error();
        error = Format("the TLS private key {0} does not match the certificate {1}", keyFile, certFile);
        return nullptr;
    }
    if (ec) {
        error = Format("cannot use {0} as the TLS private key: {1}", keyFile, OpenSslReason(ec));
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
        ERR_clear_error();
        error = Format("the TLS private key {0} does not match the certificate {1}", keyFile, certFile);
        return nullptr;
    }
    return ctx;
}

/// The client's TLS context: the server's certificate is always checked, against the
/// system's roots and the optional CA file.
std::shared_ptr<asio::ssl::context> MakeClientTls(const std::string& caFile, std::string& error) {
    auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    error_code ec;
    ctx->set_default_verify_paths(ec);
    ERR_clear_error();  // no system roots is not an error while a CA file may follow
    if (!caFile.empty()) {
        std::error_code fec;
        if (!std::filesystem::is_regular_file(caFile, fec)) {
            error = Format("the CA file {0} does not exist or is not a file", caFile);
            return nullptr;
        }
        ctx->load_verify_file(caFile, ec);
        if (ec) {
            error = Format("cannot read the CA file {0}: {1}", caFile, OpenSslReason(ec));
            return nullptr;
        }
    }
    ctx->set_verify_mode(asio::ssl::verify_peer);
    return ctx;
}

/// Sets the name the client asks for (SNI) and the name or address the certificate must
/// carry.
bool SetTlsPeerName(TlsPeer& p, const std::string& host, std::string& error) {
    SSL* ssl = p.ws.next_layer().native_handle();
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    error_code ec;
    asio::ip::make_address(host, ec);
    bool ok;
    if (!ec) ok = X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;  // an address: no SNI
    else ok = SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    ERR_clear_error();
    if (!ok) error = Format("TLS: cannot check the server's certificate for {0}", host);
    return ok;
}

std::vector<std::string> SystemLookup(const std::string& host, std::string& error) {
    asio::io_context ioc;
    tcp::resolver resolver(ioc);
    error_code ec;
    auto results = resolver.resolve(host, "", ec);
    std::vector<std::string> out;
    if (ec) error = ec.message();
    else
        for (const auto& entry : results) out.push_back(entry.endpoint().address().to_string());
    return out;
}

// A host-name lookup on its own thread. The thread holds this state, never the client,
// so a client may disconnect or go away while the lookup runs; the late result is dropped.
struct Lookup {
    std::mutex mutex;
    bool done = false;
    std::vector<std::string> addresses;
    std::string error;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Server

struct WebSocketServer::Impl {
    Impl(WebSocketServer& o, TransportOptions opt) : owner(o), options(std::move(opt)) {}
    ~Impl() {
        if (readEpoll >= 0) ::close(readEpoll);
    }

    static constexpr int kFirstBackoffMs = 50, kLastBackoffMs = 1000;

    void Accept() {
        acceptor.async_accept([this, g = generation](error_code ec, tcp::socket socket) {
            if (g != generation || !active) return;
            if (ec) {
                // Out of descriptors (or any other failure): the pending connection stays in
                // the backlog, so trying again at once would spin. Wait, longer each time.
                TransportLog::WriteLimited("ws-accept", LogLevel::Warning,
                                           Format("[WebSocket] accept failed: {0}; trying again in {1} ms", ec.message(), backoffMs));
                acceptTimer.expires_after(std::chrono::milliseconds(backoffMs));
                backoffMs = std::min(backoffMs * 2, kLastBackoffMs);
                acceptTimer.async_wait([this, g](error_code ec) {
                    if (!ec && g == generation && active) Accept();
                });
                return;
            }
            backoffMs = kFirstBackoffMs;
            Admit(std::move(socket));
            Accept();
        });
    }
    size_t OpenFrom(const std::string& address) const {
        size_t n = PendingFrom(address);
        peers.ForEach([&](ConnectionId, const std::shared_ptr<PeerBase>& p) { n += !p->closed && p->address == address; });
        return n;
    }
    size_t PendingFrom(const std::string& address) const {
        size_t n = 0;
        for (auto& p : pending) n += !p->closed && p->address == address;
        return n;
    }
    /// Connections past their handshake: the ones maxConnections counts.
    size_t Established() const {
        size_t n = 0;
        peers.ForEach([&](ConnectionId, const std::shared_ptr<PeerBase>& p) { n += p->closed ? 0 : 1; });
        return n;
    }
    /// The handshake to end so that a newcomer from `address` gets its place: the oldest of
    /// the address holding the most, when that is more than the newcomer's own holds.
    std::shared_ptr<PeerBase> HandshakeToDrop(const std::string& address) const {
        std::map<std::string_view, size_t> held;
        for (auto& p : pending) ++held[p->address];
        std::string_view most;
        size_t mostHeld = 0;
        for (auto& [a, n] : held)
            if (n > mostHeld) most = a, mostHeld = n;
        const auto own = held.find(address);
        if (mostHeld == 0 || (own != held.end() && own->second >= mostHeld)) return nullptr;
        for (auto& p : pending)  // in arrival order: the first is the oldest
            if (p->address == most) return p;
        return nullptr;
    }
    void Admit(tcp::socket socket) {
        error_code ec;
        auto ep = socket.remote_endpoint(ec);
        const std::string address = ec ? "" : ep.address().to_string();
        const char* refusal = nullptr;
        size_t cap = 0;
        std::erase_if(pending, [](const std::shared_ptr<PeerBase>& p) { return p->closed; });
        if (options.maxConnections > 0 && Established() >= static_cast<size_t>(options.maxConnections))
            refusal = "the server has its most connections", cap = static_cast<size_t>(options.maxConnections);
        else if (options.maxConnectionsPerAddress > 0 && OpenFrom(address) >= static_cast<size_t>(options.maxConnectionsPerAddress))
            refusal = "that address has its most connections", cap = static_cast<size_t>(options.maxConnectionsPerAddress);
        else if (options.maxHandshakesPerAddress > 0 && PendingFrom(address) >= static_cast<size_t>(options.maxHandshakesPerAddress))
            refusal = "that address has its most handshakes", cap = static_cast<size_t>(options.maxHandshakesPerAddress);
        else if (options.maxHandshakes > 0 && pending.size() >= static_cast<size_t>(options.maxHandshakes)) {
            if (auto drop = HandshakeToDrop(address)) {
                std::erase(pending, drop);
                TransportLog::WriteLimited("ws-handshake-dropped", LogLevel::Warning,
                                           Format("[WebSocket] handshake from {0} dropped to make room for {1}", drop->address, address));
                drop->Close(TransportError::None, "");
            } else {
                refusal = "the server has its most handshakes", cap = static_cast<size_t>(options.maxHandshakes);
            }
        }
        if (refusal) {
            TransportLog::WriteLimited("ws-refused", LogLevel::Warning,
                                       Format("[WebSocket] connection from {0} refused: {1} ({2})", address, refusal, cap));
            error_code ignored;
            socket.close(ignored);
            return;
        }
        Handshake(std::move(socket), address);
    }
    void Handshake(tcp::socket socket, const std::string& address) {
        // Small frames go out at once: no waiting for the peer's acknowledgement (Nagle).
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        const auto ex = socket.get_executor();
        // TLS and the WebSocket handshake share one deadline: a peer that never speaks
        // TLS is dropped as one that never asks for the upgrade.
        const auto deadline = Clock::now() + Seconds(options.serverHandshakeTimeout);
        if (!tls) {
            auto peer = std::make_shared<BarePeer>(ex, options, std::move(socket));
            peer->address = address;
            peer->serverSide = true;
            pending.push_back(peer);
            AcceptBare(peer, deadline);
            return;
        }
        auto peer = std::make_shared<TlsPeer>(ex, options, std::move(socket), *tls);
        peer->address = address;
        peer->serverSide = true;
        pending.push_back(peer);
        peer->Tcp().expires_at(deadline);
        peer->ws.next_layer().async_handshake(asio::ssl::stream_base::server, [this, peer, deadline, g = generation](error_code ec) {
            if (g != generation || !active || peer->closed) return;
            if (ec) {
                std::erase(pending, peer);
                TransportLog::WriteLimited("ws-handshake", LogLevel::Warning,
                                           Format("[WebSocket] TLS handshake failed from {0}: {1}", peer->address, ec.message()));
                peer->Close(TransportError::InvalidData, ec.message());
                return;
            }
            peer->Tcp().expires_never();  // the WebSocket stream keeps its own timeouts from here
            AcceptWebSocket(peer, deadline);
        });
    }
    template <class P>
    void AcceptWebSocket(const std::shared_ptr<P>& peer, Clock::time_point deadline) {
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.handshake_timeout = std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1));
        peer->ws.set_option(timeouts);
        peer->ws.async_accept([this, peer, g = generation](error_code ec) {
            std::erase(pending, peer);
            if (g != generation || !active || peer->closed) return;
            if (ec) {
                TransportLog::WriteLimited("ws-handshake", LogLevel::Warning,
                                           Format("[WebSocket] handshake failed from {0}: {1}", peer->address, ec.message()));
                peer->Close(TransportError::InvalidData, ec.message());
                return;
            }
            Admitted(peer, g);
        });
    }
    // A bare peer's request is read here rather than by the stream, so that whatever the
    // client sent after it stays ours to read as frames. The close timer bounds the read and
    // the answer alike.
    void AcceptBare(const std::shared_ptr<BarePeer>& peer, Clock::time_point deadline) {
        auto request = std::make_shared<beast::http::request_parser<beast::http::empty_body>>();
        request->header_limit(8 * 1024);
        auto bytes = std::make_shared<beast::flat_buffer>();
        auto late = std::make_shared<bool>(false);
        peer->closeTimer.expires_at(deadline);
        peer->closeTimer.async_wait([peer, late](error_code ec) {
            if (ec || peer->closed) return;
            *late = true;
            error_code ignored;
            peer->Socket().close(ignored);  // the read or the answer below fails
        });
        auto fail = [this, peer, late](const error_code& ec) {
            std::erase(pending, peer);
            const std::string why = *late ? "timed out" : ec.message();
            TransportLog::WriteLimited("ws-handshake", LogLevel::Warning, Format("[WebSocket] handshake failed from {0}: {1}", peer->address, why));
            peer->Close(TransportError::InvalidData, why);
        };
        beast::http::async_read(peer->ws.next_layer(), *bytes, *request,
                                [this, peer, request, bytes, fail, g = generation](error_code ec, size_t) {
            if (g != generation || !active || peer->closed) return;
            if (ec) return fail(ec);
            peer->ws.async_accept(request->get(), [this, peer, request, bytes, fail, g](error_code ec) {
                if (g != generation || !active || peer->closed) return;
                if (ec) return fail(ec);
                std::erase(pending, peer);
                peer->closeTimer.cancel();
                const auto rest = bytes->cdata();
                peer->reader.Append(std::span<const uint8_t>(static_cast<const uint8_t*>(rest.data()), rest.size()));
                Admitted(peer, g);
            });
        });
    }
    void Admitted(const std::shared_ptr<PeerBase>& peer, uint64_t g) {
        // Handshakes finish together: the last places may have gone while this one ran.
        if (options.maxConnections > 0 && Established() >= static_cast<size_t>(options.maxConnections)) {
            TransportLog::WriteLimited("ws-refused", LogLevel::Warning,
                                       Format("[WebSocket] connection from {0} refused: the server has its most connections ({1})",
                                              peer->address, options.maxConnections));
            peer->CloseWithStatus(TransportError::Refused, "", StatusFor(TransportError::Refused));
            return;
        }
        const ConnectionId id = nextId++;
        peers.assign(id, peer);
        if (auto* bare = dynamic_cast<BarePeer*>(peer.get())) {
            if (readEpoll < 0) readEpoll = ::epoll_create1(EPOLL_CLOEXEC);
            epoll_event ev{};
            // On arrival only: a peer reads until its socket is empty or its budget is spent,
            // and a spent budget reads on at the next poll, so a socket read dry is not asked
            // again on every poll after.
            ev.events = EPOLLIN | EPOLLET;
            ev.data.u64 = static_cast<uint64_t>(id);
            if (readEpoll >= 0 && ::epoll_ctl(readEpoll, EPOLL_CTL_ADD, bare->Socket().native_handle(), &ev) == 0)
                bare->readEpoll = readEpoll;
            else
                TransportLog::WriteLimited("ws-epoll", LogLevel::Error, Format("[WebSocket] connection {0} cannot be watched: {1}", id, std::strerror(errno)));
        }
        peer->pollState = pollState;
        peer->pollSeen = pollState->generation;
        peer->onMessage = [this, id](std::span<const uint8_t> data) {
            if (owner.onData) owner.onData(id, data);
        };
        peer->onClosed = [this, id, g](TransportError reason, const std::string& text) {
            if (g != generation) return;
            peers.erase(id);
            if (reason != TransportError::None) {
                TransportLog::Tally("connections dropped", DropKind(reason), LogLevel::Warning,
                                    Format("[WebSocket] connection {0} closed: {1} ({2})", id, ToString(reason), text));
                if (owner.onError) owner.onError(id, reason, text);
            }
            if (owner.onDisconnected) owner.onDisconnected(id);
        };
        peer->Begin();
        if (owner.onConnected) owner.onConnected(id);
    }
    void CloseAll() {
        ++generation;
        active = false;
        error_code ignored;
        acceptor.close(ignored);
        acceptTimer.cancel();
        peers.ForEach([](ConnectionId, const std::shared_ptr<PeerBase>& p) {
            p->onClosed = nullptr;
            p->SayGoingAway();
            p->Close(TransportError::None, "");
        });
        for (auto& p : pending) p->Close(TransportError::None, "");
        peers.clear();
        pending.clear();
        // The aborted operations finish at the next poll (or with the io context); this may
        // run inside one of this server's own callbacks, so no poll here.
    }

    WebSocketServer& owner;
    TransportOptions options;
    asio::io_context ioc;  // before the sockets: destroyed after them
    tcp::acceptor acceptor{ioc};
    asio::steady_timer acceptTimer{ioc};
    int backoffMs = kFirstBackoffMs;
    std::shared_ptr<asio::ssl::context> tls;  // null: plain WebSockets
    std::string startError;
    IdTable<std::shared_ptr<PeerBase>> peers;  // looked up on every write and read
    /// The peer of a connection, or nullptr; valid until the table next changes.
    PeerBase* Find(ConnectionId id) const {
        const auto* p = peers.find(id);
        return p ? p->get() : nullptr;
    }
    int readEpoll = -1;  // read readiness of the peers that read their frames themselves
    std::shared_ptr<PollState> pollState = std::make_shared<PollState>();
    std::vector<std::shared_ptr<PeerBase>> pending;
    ConnectionId nextId = 1;
    uint64_t generation = 0;
    bool active = false;
    uint16_t port = 0;
    uint64_t bytesSent = 0;
};

WebSocketServer::WebSocketServer(TransportOptions options) : _impl(std::make_unique<Impl>(*this, options)) {}
WebSocketServer::~WebSocketServer() { Stop(); }

bool WebSocketServer::Start(uint16_t port, const std::string& address) {
    Stop();
    auto& im = *_impl;
    im.startError.clear();
    im.tls.reset();
    auto fail = [&](std::string why) {
        TransportLog::Write(LogLevel::Error, "[WebSocket] " + why);
        im.startError = std::move(why);
        return false;
    };
    if (!im.options.tlsCertificateFile.empty() || !im.options.tlsKeyFile.empty()) {
        std::string error;
        im.tls = MakeServerTls(im.options.tlsCertificateFile, im.options.tlsKeyFile, error);
        if (!im.tls) return fail(error);
    }
    error_code ec;
    auto addr = asio::ip::make_address(address, ec);
    if (ec) return fail(Format("bad listen address {0}: {1}", address, ec.message()));
    tcp::endpoint ep(addr, port);
    im.acceptor.open(ep.protocol(), ec);
    if (!ec) im.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) im.acceptor.bind(ep, ec);
    if (!ec) im.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) im.acceptor.non_blocking(true, ec);
    if (ec) {
        error_code ignored;
        im.acceptor.close(ignored);
        return fail(Format("cannot listen on {0}:{1}: {2}", address, port, ec.message()));
    }
    im.port = im.acceptor.local_endpoint(ec).port();
    im.active = true;
    im.Accept();
    TransportLog::Write(LogLevel::Info, Format("[WebSocket] server listening on {0}:{1}{2}", address, im.port, im.tls ? " (TLS)" : ""));
    return true;
}

const std::string& WebSocketServer::StartError() const { return _impl->startError; }
bool WebSocketServer::UsesTls() const { return _impl->tls != nullptr; }

void WebSocketServer::Stop() {
    if (_impl->active || !_impl->peers.empty()) _impl->CloseAll();
}
bool WebSocketServer::IsActive() const { return _impl->active; }
uint16_t WebSocketServer::Port() const { return _impl->active ? _impl->port : 0; }

bool WebSocketServer::Send(ConnectionId id, std::span<const uint8_t> data) {
    return Send(id, std::vector<uint8_t>(data.begin(), data.end()));
}

bool WebSocketServer::Send(ConnectionId id, std::vector<uint8_t>&& data) { return Send(id, std::move(data), SharedRuns{}); }

bool WebSocketServer::Send(ConnectionId id, std::vector<uint8_t>&& data, SharedRuns&& shared) {
    PeerBase* peer = _impl->Find(id);
    // Pieces that do not fit their frame or block are refused, never written.
    if (shared.at > data.size() || shared.runs.size() > SharedRuns::kMaxRuns) return false;
    for (auto [b, e] : shared.runs)
        if (!shared.block || b > e || e > shared.block->size()) return false;
    const size_t size = data.size() + shared.Bytes();
    if (!peer || !peer->Send(std::move(data), WsOpcode::Binary, std::move(shared))) return false;
    _impl->bytesSent += size;
    return true;
}

void WebSocketServer::Disconnect(ConnectionId id, TransportError reason) {
    if (PeerBase* peer = _impl->Find(id))
        peer->CloseWithStatus(reason, reason == TransportError::None ? "" : ToString(reason), StatusFor(reason));
}

void WebSocketServer::DisconnectAfterSend(ConnectionId id, TransportError reason) {
    const CloseStatus status = StatusFor(reason);
    if (PeerBase* peer = _impl->Find(id)) peer->CloseAfterSend(&status);
}

size_t WebSocketServer::QueuedBytes(ConnectionId id) const {
    const PeerBase* peer = _impl->Find(id);
    return peer ? peer->queuedBytes : 0;
}

std::string WebSocketServer::Address(ConnectionId id) const {
    const PeerBase* peer = _impl->Find(id);
    return peer ? peer->address : "";
}

uint64_t WebSocketServer::BytesSent() const { return _impl->bytesSent; }

size_t WebSocketServer::ConnectionCount() const {
    size_t n = 0;
    _impl->peers.ForEach([&](ConnectionId, const std::shared_ptr<PeerBase>& p) { n += p->closed ? 0 : 1; });
    return n;
}

void WebSocketServer::Poll() {
    // A new poll renews every budget; only the peers that were paused need their reads
    // started again (that runs no callback).
    ++_impl->pollState->generation;
    auto paused = std::move(_impl->pollState->paused);
    _impl->pollState->paused.clear();
    for (auto& w : paused)
        if (auto p = w.lock()) p->Resume();
    if (_impl->readEpoll >= 0) {
        epoll_event ready[256];
        const int n = ::epoll_wait(_impl->readEpoll, ready, 256, 0);  // more wait for the next poll
        for (int i = 0; i < n; ++i)
            if (PeerBase* peer = _impl->Find(static_cast<ConnectionId>(ready[i].data.u64)))
                peer->Readable();  // it holds itself while a callback may change the table
    }
    _impl->ioc.restart();
    _impl->ioc.poll();
    TransportLog::FlushTallies();
}

void WebSocketServer::PollWrites() {
    _impl->ioc.restart();
    _impl->ioc.poll();
}

// ---------------------------------------------------------------------------------------
// Client

struct WebSocketClient::Impl {
    enum class State { Idle, Connecting, Connected };
    Impl(WebSocketClient& o, TransportOptions opt) : owner(o), options(std::move(opt)) {
        if (options.useTls) tls = MakeClientTls(options.tlsCaFile, tlsError);
    }

    void Fail(TransportError error, const std::string& text) {
        state = State::Idle;
        lookup.reset();
        if (peer) {
            peer->onClosed = nullptr;
            peer->Close(TransportError::None, "");
        }
        TransportLog::Write(LogLevel::Warning, Format("[WebSocket] client: {0} ({1})", ToString(error), text));
        // The callbacks may start a new connection; this attempt is over either way.
        ++generation;
        if (owner.onError) owner.onError(error, text);
        if (owner.onDisconnected) owner.onDisconnected();
    }
    void StartLookup(const std::string& host) {
        auto state = std::make_shared<Lookup>();
        HostLookup fn = options.hostLookup ? options.hostLookup : HostLookup(SystemLookup);
        try {
            std::thread([state, host, fn = std::move(fn)] {
                std::string error;
                std::vector<std::string> addresses;
                try {
                    addresses = fn(host, error);
                } catch (const std::exception& e) {
                    error = e.what();
                }
                std::lock_guard lock(state->mutex);
                state->addresses = std::move(addresses);
                state->error = error.empty() ? "no address found" : error;
                state->done = true;
            }).detach();
        } catch (const std::system_error& e) {
            const uint64_t g = generation;
            asio::post(ioc, [this, g, msg = std::string(e.what())] {
                if (g == generation) Fail(TransportError::ConnectFailed, "cannot start the name lookup: " + msg);
            });
            return;
        }
        lookup = std::move(state);
    }
    /// Picks up a finished lookup: connects to what it found, or fails.
    void CheckLookup() {
        if (!lookup) return;
        std::vector<std::string> addresses;
        std::string error;
        {
            std::lock_guard lock(lookup->mutex);
            if (!lookup->done) return;
            addresses = std::move(lookup->addresses);
            error = lookup->error;
        }
        lookup.reset();
        std::vector<tcp::endpoint> endpoints;
        for (const auto& a : addresses) {
            error_code ec;
            auto address = asio::ip::make_address(a, ec);
            if (!ec) endpoints.emplace_back(address, targetPort);
        }
        if (endpoints.empty()) return Fail(TransportError::ConnectFailed, Format("cannot look up {0}: {1}", targetHost, error));
        StartConnect(std::move(endpoints));
    }
    void StartConnect(std::vector<tcp::endpoint> endpoints) {
        const auto deadline = Clock::now() + Seconds(options.handshakeTimeout);
        if (!options.useTls) {
            auto p = std::make_shared<PlainPeer>(ioc.get_executor(), options, ioc);
            peer = p;
            return Run(p, std::move(endpoints), deadline);
        }
        if (!tls) {
            const uint64_t g = generation;
            asio::post(ioc, [this, g] {
                if (g == generation) Fail(TransportError::ConnectFailed, tlsError);
            });
            return;
        }
        auto p = std::make_shared<TlsPeer>(ioc.get_executor(), options, ioc, *tls);
        peer = p;
        std::string error;
        if (!SetTlsPeerName(*p, targetHost, error)) {
            const uint64_t g = generation;
            asio::post(ioc, [this, g, error] {
                if (g == generation) Fail(TransportError::ConnectFailed, error);
            });
            return;
        }
        Run(p, std::move(endpoints), deadline);
    }
    template <class P>
    void Run(const std::shared_ptr<P>& p, std::vector<tcp::endpoint> endpoints, Clock::time_point deadline) {
        const uint64_t g = generation;
        p->Tcp().expires_at(deadline);
        p->Tcp().async_connect(endpoints, [this, g, p, deadline](error_code ec, const tcp::endpoint& ep) {
            if (g != generation) return;
            if (ec) return Fail(TransportError::ConnectFailed, ec.message());
            p->address = ep.address().to_string();
            error_code ignored;
            p->Tcp().socket().set_option(tcp::no_delay(true), ignored);
            if constexpr (P::kTls) {
                // The connect's deadline still runs: it bounds the TLS handshake too.
                p->ws.next_layer().async_handshake(asio::ssl::stream_base::client, [this, g, p, deadline, ep](error_code ec) {
                    if (g != generation) return;
                    if (ec) return Fail(TransportError::ConnectFailed, TlsFailure(*p, ec));
                    Upgrade(p, ep.port(), deadline);
                });
            } else {
                Upgrade(p, ep.port(), deadline);
            }
        });
    }
    template <class P>
    void Upgrade(const std::shared_ptr<P>& p, uint16_t port, Clock::time_point deadline) {
        const uint64_t g = generation;
        p->Tcp().expires_never();
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1));
        p->ws.set_option(timeouts);
        p->ws.async_handshake(targetHost + ":" + std::to_string(port), "/", [this, g, p](error_code ec) {
            if (g != generation) return;
            if (ec) return Fail(TransportError::ConnectFailed, ec.message());
            state = State::Connected;
            p->onMessage = [this](std::span<const uint8_t> data) {
                if (owner.onData) owner.onData(data);
            };
            p->onClosed = [this, g](TransportError reason, const std::string& text) {
                if (g != generation) return;
                state = State::Idle;
                ++generation;
                if (reason != TransportError::None) {
                    TransportLog::Write(LogLevel::Warning, Format("[WebSocket] client closed: {0} ({1})", ToString(reason), text));
                    if (owner.onError) owner.onError(reason, text);
                }
                if (owner.onDisconnected) owner.onDisconnected();
            };
            p->Begin();
            if (owner.onConnected) owner.onConnected();
        });
    }

    WebSocketClient& owner;
    TransportOptions options;
    asio::io_context ioc;  // before the socket: destroyed after it
    std::shared_ptr<asio::ssl::context> tls;  // with useTls: made once, or tlsError says why not
    std::string tlsError;
    std::shared_ptr<PeerBase> peer;
    std::shared_ptr<Lookup> lookup;
    std::string targetHost;
    uint16_t targetPort = 0;
    State state = State::Idle;
    uint64_t generation = 0;
};

WebSocketClient::WebSocketClient(TransportOptions options) : _impl(std::make_unique<Impl>(*this, std::move(options))) {}
WebSocketClient::~WebSocketClient() { Disconnect(); }

void WebSocketClient::Connect(const std::string& host, uint16_t port) {
    Disconnect();
    auto& im = *_impl;
    im.state = Impl::State::Connecting;
    ++im.generation;
    im.targetHost = host;
    im.targetPort = port;
    TransportLog::Write(LogLevel::Info, Format("[WebSocket] connecting to {0}:{1}{2}", host, port, im.options.useTls ? " (TLS)" : ""));
    error_code ec;
    asio::ip::address numeric = asio::ip::make_address(host, ec);
    if (!ec) im.StartConnect({tcp::endpoint(numeric, port)});
    else im.StartLookup(host);  // a name: looked up off this thread, picked up by Poll()
}

void WebSocketClient::Disconnect() {
    auto& im = *_impl;
    ++im.generation;
    im.lookup.reset();  // a running lookup finishes on its own; its result is dropped
    if (im.peer) {
        im.peer->onClosed = nullptr;
        im.peer->Close(TransportError::None, "");
        im.peer.reset();
    }
    im.state = Impl::State::Idle;
}

bool WebSocketClient::IsConnecting() const { return _impl->state == Impl::State::Connecting; }
bool WebSocketClient::IsConnected() const { return _impl->state == Impl::State::Connected; }
bool WebSocketClient::Send(std::span<const uint8_t> data) { return Send(std::vector<uint8_t>(data.begin(), data.end())); }

bool WebSocketClient::Send(std::vector<uint8_t>&& data) {
    if (!IsConnected() || !_impl->peer) return false;
    return _impl->peer->Send(std::move(data));
}

size_t WebSocketClient::QueuedBytes() const { return _impl->peer ? _impl->peer->queuedBytes : 0; }

void WebSocketClient::Poll() {
    _impl->CheckLookup();
    if (_impl->peer) _impl->peer->Resume();
    _impl->ioc.restart();
    _impl->ioc.poll();
}

}  // namespace brisko
