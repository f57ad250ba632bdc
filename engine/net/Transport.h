// WebSocket transport: binary frames over TCP (Boost.Beast), a server with many clients
// and a client. Nothing runs on other threads: Poll() runs whatever socket work is ready
// and returns at once, and every callback fires inside Poll() on the caller's thread.
//
// A frame over the maximum message size, a broken frame or a socket error ends that one
// connection; the others go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Log.h"

namespace brisko {

enum class TransportError {
    None,
    ConnectFailed,    // refused, unreachable, name not found, handshake refused
    MessageTooLarge,  // the peer sent a frame over the maximum message size
    InvalidData,      // the peer's data could not be read (text frame, broken frame, bad message)
    SocketError,      // the connection broke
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
};

struct TransportOptions {
    size_t maxMessageSize = 256 * 1024;  // bytes of one frame
};

using ConnectionId = int;

class WebSocketServer {
public:
    explicit WebSocketServer(TransportOptions options = {});
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    /// Listens on address:port (port 0 picks a free one). False, with a log line, on failure.
    bool Start(uint16_t port, const std::string& address = "127.0.0.1");
    /// Closes every connection at once, with no disconnection callbacks.
    void Stop();
    bool IsActive() const;
    uint16_t Port() const;

    /// Queues a binary frame; false when the connection does not exist.
    bool Send(ConnectionId id, std::span<const uint8_t> data);
    /// Ends a connection; its disconnection callback follows in a later Poll().
    void Disconnect(ConnectionId id, TransportError reason = TransportError::None);
    std::string Address(ConnectionId id) const;
    size_t ConnectionCount() const;
    /// Bytes of every frame queued by Send since the server was made.
    uint64_t BytesSent() const;

    void Poll();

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
    void Connect(const std::string& host, uint16_t port);
    /// Ends the connection at once, with no callbacks.
    void Disconnect();
    bool IsConnecting() const;
    bool IsConnected() const;
    bool Send(std::span<const uint8_t> data);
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
