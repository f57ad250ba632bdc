// WebSocket transport: binary frames over TCP (Boost.Beast; a server's plain peers read
// and write their frames themselves past the handshake), plain or inside TLS (wss, Boost.Asio
// SSL on OpenSSL), a server with many clients and a client. Poll() runs whatever socket work is ready and returns at once, and every
// callback fires inside Poll() on the caller's thread; only a host-name lookup runs on a
// thread of its own, and its result is picked up by a later Poll().
//
// A frame over the maximum message size, a broken frame, a socket error, a peer over its
// rate limits or one that stops reading ends that one connection; the others go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Log.h"

namespace brisko {

enum class TransportError {
    None,
    ConnectFailed,    // refused, unreachable, name not found, handshake refused
    MessageTooLarge,  // the peer sent a frame over the maximum message size
    InvalidData,      // the peer's data could not be read (text frame, broken frame, bad message)
    SocketError,      // the connection broke
    Refused,          // the server turned the connection away (full, over a limit); the text says why
    TimedOut,         // nothing was heard from the peer for too long
    RateLimited,      // the peer sent more than its limits allow
    SendQueueFull,    // the peer stopped reading: too many bytes waited for it
};
const char* ToString(TransportError e);

/// Where transport lines go: the process log unless replaced (a menu silences it while
/// it tries servers one after another).
class TransportLog {
public:
    static void Write(LogLevel level, std::string_view text);
    /// Null puts the process log back; returns the previous logger (null = process log).
    static std::shared_ptr<ILogger> SetLogger(std::shared_ptr<ILogger> logger);
    static std::shared_ptr<ILogger> GetLogger();
    /// At most a few lines a second for one key (the lines a hostile peer could make
    /// endless); what was held back is counted in the next line that passes.
    static void WriteLimited(std::string_view key, LogLevel level, std::string_view text);
    /// An event a peer can cause again and again (a connection dropped, a player joining),
    /// counted by its kind: its line is written while the event had fewer than five lines
    /// in the last second, and at the end of every ten seconds in which lines were held
    /// back one summary tells them all ("1,204 connections dropped in the last 10 s:
    /// 1,190 bad data, 14 timeouts").
    static void Tally(std::string_view event, std::string_view kind, LogLevel level, std::string_view text);
    /// Writes the summaries that are due; the server's poll calls it.
    static void FlushTallies();
    /// The clock the limits count on, in seconds (null: the steady clock); tests step it.
    static void SetClock(std::function<double()> seconds);
};

/// Looks a host name up: numeric addresses, or empty with the reason in error. Runs on
/// a thread of its own, never on the caller's.
using HostLookup = std::function<std::vector<std::string>(const std::string& host, std::string& error)>;

struct TransportOptions {
    size_t maxMessageSize = 256 * 1024;  // bytes of one frame
    /// Bytes waiting to be written to one peer; a peer that lets more pile up is dropped.
    size_t maxSendQueueBytes = 4 * 1024 * 1024;
    /// Frames taken from one peer in one Poll(); the rest wait for the next.
    int maxFramesPerPoll = 32;
    /// Server: connections past their handshake in all, and open or in their handshake from
    /// one address (0: no cap).
    int maxConnections = 512;
    int maxConnectionsPerAddress = 32;
    /// Server: connections still in their handshake (TLS and the upgrade), in all and from
    /// one address: a budget of their own, apart from maxConnections. When it is full, a
    /// newcomer takes the place of the oldest handshake of the address holding the most, so
    /// stalled sockets from a few addresses cannot keep a player from another out (0: no cap).
    int maxHandshakes = 64;
    int maxHandshakesPerAddress = 8;
    /// Server: seconds a new connection has to finish its handshake.
    double serverHandshakeTimeout = 3;
    /// Client: seconds to connect and finish the handshake. A connection the server closes
    /// after its last frames also waits at most this long for the peer.
    double handshakeTimeout = 10;
    /// Client: how host names are looked up (null: the system resolver).
    HostLookup hostLookup = nullptr;
    /// Server: TLS from these PEM files (the certificate chain and its private key) when
    /// either is set; Start fails, naming the file, when they cannot be used together.
    std::string tlsCertificateFile = {};
    std::string tlsKeyFile = {};
    /// Client: connect with TLS, verifying the server's certificate against the system's
    /// roots (and tlsCaFile's, when set) and its host name or address.
    bool useTls = false;
    std::string tlsCaFile = {};
};

using ConnectionId = int;

/// Runs of a block of bytes that several frames share, and where they go in a frame.
struct SharedRuns {
    static constexpr size_t kMaxRuns = 8;
    std::shared_ptr<const std::vector<uint8_t>> block;
    std::vector<std::pair<size_t, size_t>> runs;  // [begin, end) in the block, at most kMaxRuns
    size_t at = 0;                                // where in the frame's own bytes they go
    /// The runs' length together.
    size_t Bytes() const {
        size_t n = 0;
        for (auto [b, e] : runs) n += e - b;
        return n;
    }
};

class WebSocketServer {
public:
    explicit WebSocketServer(TransportOptions options = {});
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    /// Listens on address:port (port 0 picks a free one), with TLS when the options name a
    /// certificate and key. False, with a log line and StartError(), on failure.
    bool Start(uint16_t port, const std::string& address = "127.0.0.1");
    /// Why the last Start failed (empty after a success).
    const std::string& StartError() const;
    bool UsesTls() const;
    /// Closes every connection at once, with no disconnection callbacks.
    void Stop();
    bool IsActive() const;
    uint16_t Port() const;

    /// Queues a binary frame; false when the connection does not exist.
    bool Send(ConnectionId id, std::span<const uint8_t> data);
    /// The same, taking the bytes over rather than copying them.
    bool Send(ConnectionId id, std::vector<uint8_t>&& data);
    /// A frame of `data` with runs of a block shared with other frames (a beat's states,
    /// written once for every client) going in at `shared.at`: the block is not copied
    /// for each connection but written from where it is.
    bool Send(ConnectionId id, std::vector<uint8_t>&& data, SharedRuns&& shared);
    /// Ends a connection; its disconnection callback follows in a later Poll(). The peer
    /// gets a Close frame with the status for the reason first (1000 none, 1003 bad data,
    /// 1009 too big, 1008 over a limit or silent, 1013 refused); what was queued is dropped.
    void Disconnect(ConnectionId id, TransportError reason = TransportError::None);
    /// Writes what is queued for the connection, then a Close frame with the status for the
    /// reason, then closes it (within the handshake timeout even when the peer does not
    /// read); nothing more is read from it.
    void DisconnectAfterSend(ConnectionId id, TransportError reason = TransportError::None);
    /// Bytes queued for the connection and not yet written.
    size_t QueuedBytes(ConnectionId id) const;
    std::string Address(ConnectionId id) const;
    size_t ConnectionCount() const;
    /// Bytes of every frame queued by Send since the server was made.
    uint64_t BytesSent() const;

    void Poll();
    /// Runs the write completions, timers and accepts that are ready; reads wait for the
    /// next Poll (a server that polls after its writes need not look at every peer twice).
    void PollWrites();

    std::function<void(ConnectionId)> onConnected;
    std::function<void(ConnectionId, std::span<const uint8_t>)> onData;
    std::function<void(ConnectionId)> onDisconnected;
    std::function<void(ConnectionId, TransportError, const std::string&)> onError;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

class WebSocketClient {
public:
    explicit WebSocketClient(TransportOptions options = {});
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    /// Starts connecting; the outcome comes as onConnected or onError then onDisconnected.
    /// A host name is looked up on a thread of its own; numeric addresses are used as they are.
    void Connect(const std::string& host, uint16_t port);
    /// Ends the connection at once, with no callbacks.
    void Disconnect();
    bool IsConnecting() const;
    bool IsConnected() const;
    bool Send(std::span<const uint8_t> data);
    bool Send(std::vector<uint8_t>&& data);
    /// Bytes queued for the server and not yet written.
    size_t QueuedBytes() const;
    void Poll();

    std::function<void()> onConnected;
    std::function<void(std::span<const uint8_t>)> onData;
    std::function<void()> onDisconnected;
    std::function<void(TransportError, const std::string&)> onError;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace brisko
