#include "engine/net/Transport.h"

#include <algorithm>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brisko {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace asio = boost::asio;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

const char* ToString(TransportError e) {
    switch (e) {
        case TransportError::None: return "None";
        case TransportError::ConnectFailed: return "ConnectFailed";
        case TransportError::MessageTooLarge: return "MessageTooLarge";
        case TransportError::InvalidData: return "InvalidData";
        case TransportError::SocketError: return "SocketError";
        case TransportError::Refused: return "Refused";
        case TransportError::TimedOut: return "TimedOut";
        case TransportError::RateLimited: return "RateLimited";
        case TransportError::SendQueueFull: return "SendQueueFull";
    }
    return "?";
}

namespace {
std::mutex g_logMutex;
std::shared_ptr<ILogger> g_transportLogger;
}  // namespace

void TransportLog::Write(LogLevel level, std::string_view text) {
    std::shared_ptr<ILogger> logger;
    {
        std::lock_guard lock(g_logMutex);
        logger = g_transportLogger;
    }
    if (logger) logger->Write(level, text);
    else Log::Write(level, text);
}



std::shared_ptr<ILogger> TransportLog::GetLogger() {
    std::lock_guard lock(g_logMutex);
    return g_transportLogger;
}

namespace {
struct LimitedKey {
    std::chrono::steady_clock::time_point windowStart;
    int written = 0;
    int held = 0;
};
std::mutex g_limitMutex;
std::map<std::string, LimitedKey, std::less<>> g_limited;
constexpr int kLimitedLinesPerSecond = 5;
}  // namespace

std::shared_ptr<ILogger> TransportLog::SetLogger(std::shared_ptr<ILogger> logger) {
    {
        std::lock_guard lock(g_limitMutex);
        g_limited.clear();  // a new destination hears every kind of line afresh
    }
    std::lock_guard lock(g_logMutex);
    std::swap(g_transportLogger, logger);
    return logger;
}

void TransportLog::WriteLimited(std::string_view key, LogLevel level, std::string_view text) {
    int held = 0;
    {
        std::lock_guard lock(g_limitMutex);
        auto it = g_limited.find(key);
        if (it == g_limited.end()) it = g_limited.emplace(std::string(key), LimitedKey{}).first;
        auto& k = it->second;
        const auto now = std::chrono::steady_clock::now();
        if (now - k.windowStart >= std::chrono::seconds(1)) {
            k.windowStart = now;
            k.written = 0;
        }
        if (k.written >= kLimitedLinesPerSecond) {
            ++k.held;
            return;
        }
        ++k.written;
        held = std::exchange(k.held, 0);
    }
    if (held == 0) Write(level, text);
    else Write(level, std::string(text) + Format(" ({0} similar lines held back)", held));
}

namespace {

using Clock = std::chrono::steady_clock;

TransportError Classify(const error_code& ec) {
    if (ec == websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == beast::error::timeout)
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

// One WebSocket connection: a read loop, bounded per poll, and a bounded queue of frames
// to write.
struct Peer : std::enable_shared_from_this<Peer> {
    Peer(tcp::socket socket, const TransportOptions& o) : ws(std::move(socket)), closeTimer(ws.get_executor()), options(o) {}
    Peer(asio::io_context& ioc, const TransportOptions& o) : ws(ioc), closeTimer(ioc), options(o) {}

    void Begin() {
        ws.binary(true);
        ws.read_message_max(options.maxMessageSize);
        Read();
    }
    void Read() {
        reading = true;
        ws.async_read(buffer, [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
    }
    void OnRead(const error_code& ec) {
        reading = false;
        if (closed) return;
        if (ec) return Close(Classify(ec), ec.message());
        if (!ws.got_binary()) return Close(TransportError::InvalidData, "text frame");
        const size_t size = buffer.size();
        if (!closing) {
            auto data = buffer.cdata();
            message.assign(static_cast<const uint8_t*>(data.data()), static_cast<const uint8_t*>(data.data()) + data.size());
        }
        buffer.consume(size);
        if (!closing && onMessage) onMessage(std::span<const uint8_t>(message));
        if (closed) return;
        // A peer with more frames waiting gets the rest in the next poll, so one fast
        // sender cannot hold the poll (and the frame) for everyone else.
        if (++framesThisPoll >= std::max(options.maxFramesPerPoll, 1)) {
            paused = true;
            return;
        }
        Read();
    }
    /// A new poll: the peer's budget is full again.
    void Resume() {
        framesThisPoll = 0;
        if (paused && !closed) {
            paused = false;
            Read();
        }
    }
    bool Send(std::span<const uint8_t> data) {
        if (closed || closing) return false;
        // One frame always fits in an empty queue.
        if (!queue.empty() && queuedBytes + data.size() > options.maxSendQueueBytes) {
            Close(TransportError::SendQueueFull, Format("{0} bytes waiting, the peer is not reading", queuedBytes));
            return false;
        }
        queue.emplace_back(data.begin(), data.end());
        queuedBytes += data.size();
        if (!writing) Write();
        return true;
    }
    void Write() {
        writing = true;
        ws.async_write(asio::buffer(queue.front()), [self = shared_from_this()](error_code ec, size_t) {
            self->writing = false;
            if (self->closed) return;
            if (ec) return self->Close(Classify(ec), ec.message());
            self->queuedBytes -= self->queue.front().size();
            self->queue.pop_front();
            if (!self->queue.empty()) self->Write();
            else if (self->closing) self->FinishClosing();
        });
    }
    /// Writes what is queued, then ends the connection: the peer reads every byte, then
    /// the end of the stream. Bounded by the handshake timeout.
    void CloseAfterSend() {
        if (closed || closing) return;
        closing = true;
        onMessage = nullptr;
        closeTimer.expires_after(Seconds(options.handshakeTimeout));
        closeTimer.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->Close(TransportError::None, "");
        });
        if (!writing) FinishClosing();
    }
    void FinishClosing() {
        error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_send, ignored);
        // The read loop sees the peer's end of the stream and closes.
        if (!reading && !paused) Read();
    }
    /// Closes the socket; the close callback runs from the io context, never inside the
    /// caller (which may be this peer's own message callback).
    void Close(TransportError reason, std::string text) {
        if (closed) return;
        closed = true;
        closeTimer.cancel();
        error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).close();
        queue.clear();
        queuedBytes = 0;
        if (auto cb = std::move(onClosed)) {
            onClosed = nullptr;
            asio::post(ws.get_executor(), [cb = std::move(cb), reason, text = std::move(text)] { cb(reason, text); });
        }
        onMessage = nullptr;
    }

    websocket::stream<beast::tcp_stream> ws;
    asio::steady_timer closeTimer;
    const TransportOptions options;
    beast::flat_buffer buffer;
    std::vector<uint8_t> message;
    std::deque<std::vector<uint8_t>> queue;
    size_t queuedBytes = 0;
    bool writing = false;
    bool reading = false;
    bool paused = false;
    bool closing = false;
    bool closed = false;
    int framesThisPoll = 0;
    std::string address;
    std::function<void(std::span<const uint8_t>)> onMessage;
    std::function<void(TransportError, const std::string&)> onClosed;
};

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
        size_t n = 0;
        for (auto& [id, p] : peers) n += !p->closed && p->address == address;
        for (auto& p : pending) n += !p->closed && p->address == address;
        return n;
    }
    size_t Open() const {
        size_t n = pending.size();
        for (auto& [id, p] : peers) n += p->closed ? 0 : 1;
        return n;
    }
    void Admit(tcp::socket socket) {
        error_code ec;
        auto ep = socket.remote_endpoint(ec);
        const std::string address = ec ? "" : ep.address().to_string();
        const char* refusal = nullptr;
        size_t cap = 0;
        if (options.maxConnections > 0 && Open() >= static_cast<size_t>(options.maxConnections))
            refusal = "the server has its most connections", cap = static_cast<size_t>(options.maxConnections);
        else if (options.maxConnectionsPerAddress > 0 && OpenFrom(address) >= static_cast<size_t>(options.maxConnectionsPerAddress))
            refusal = "that address has its most connections", cap = static_cast<size_t>(options.maxConnectionsPerAddress);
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
        auto peer = std::make_shared<Peer>(std::move(socket), options);
        peer->address = address;
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.handshake_timeout = Seconds(options.handshakeTimeout);
        peer->ws.set_option(timeouts);
        pending.push_back(peer);
        peer->ws.async_accept([this, peer, g = generation](error_code ec) {
            std::erase(pending, peer);
            if (g != generation || !active || peer->closed) return;
            if (ec) {
                TransportLog::WriteLimited("ws-handshake", LogLevel::Warning,
                                           Format("[WebSocket] handshake failed from {0}: {1}", peer->address, ec.message()));
                peer->Close(TransportError::InvalidData, ec.message());
                return;
            }
            const ConnectionId id = nextId++;
            peers[id] = peer;
            peer->onMessage = [this, id](std::span<const uint8_t> data) {
                if (owner.onData) owner.onData(id, data);
            };
            peer->onClosed = [this, id, g](TransportError reason, const std::string& text) {
                if (g != generation) return;
                peers.erase(id);
                if (reason != TransportError::None) {
                    TransportLog::WriteLimited("ws-closed", LogLevel::Warning,
                                               Format("[WebSocket] connection {0} closed: {1} ({2})", id, ToString(reason), text));
                    if (owner.onError) owner.onError(id, reason, text);
                }
                if (owner.onDisconnected) owner.onDisconnected(id);
            };
            peer->Begin();
            if (owner.onConnected) owner.onConnected(id);
        });
    }
    void CloseAll() {
        ++generation;
        active = false;
        error_code ignored;
        acceptor.close(ignored);
        acceptTimer.cancel();
        for (auto& [id, p] : peers) {
            p->onClosed = nullptr;
            p->Close(TransportError::None, "");
        }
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
    std::map<ConnectionId, std::shared_ptr<Peer>> peers;
    std::vector<std::shared_ptr<Peer>> pending;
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
    error_code ec;
    auto addr = asio::ip::make_address(address, ec);
    if (ec) {
        TransportLog::Write(LogLevel::Error, Format("[WebSocket] bad listen address {0}: {1}", address, ec.message()));
        return false;
    }
    tcp::endpoint ep(addr, port);
    im.acceptor.open(ep.protocol(), ec);
    if (!ec) im.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) im.acceptor.bind(ep, ec);
    if (!ec) im.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) im.acceptor.non_blocking(true, ec);
    if (ec) {
        TransportLog::Write(LogLevel::Error, Format("[WebSocket] cannot listen on {0}:{1}: {2}", address, port, ec.message()));
        error_code ignored;
        im.acceptor.close(ignored);
        return false;
    }
    im.port = im.acceptor.local_endpoint(ec).port();
    im.active = true;
    im.Accept();
    TransportLog::Write(LogLevel::Info, Format("[WebSocket] server listening on {0}:{1}", address, im.port));
    return true;
}

void WebSocketServer::Stop() {
    if (_impl->active || !_impl->peers.empty()) _impl->CloseAll();
}
bool WebSocketServer::IsActive() const { return _impl->active; }
uint16_t WebSocketServer::Port() const { return _impl->active ? _impl->port : 0; }

bool WebSocketServer::Send(ConnectionId id, std::span<const uint8_t> data) {
    auto it = _impl->peers.find(id);
    if (it == _impl->peers.end() || !it->second->Send(data)) return false;
    _impl->bytesSent += data.size();
    return true;
}

void WebSocketServer::Disconnect(ConnectionId id, TransportError reason) {
    auto it = _impl->peers.find(id);
    if (it != _impl->peers.end()) it->second->Close(reason, reason == TransportError::None ? "" : ToString(reason));
}

void WebSocketServer::DisconnectAfterSend(ConnectionId id) {
    auto it = _impl->peers.find(id);
    if (it != _impl->peers.end()) it->second->CloseAfterSend();
}

size_t WebSocketServer::QueuedBytes(ConnectionId id) const {
    auto it = _impl->peers.find(id);
    return it == _impl->peers.end() ? 0 : it->second->queuedBytes;
}

std::string WebSocketServer::Address(ConnectionId id) const {
    auto it = _impl->peers.find(id);
    return it == _impl->peers.end() ? "" : it->second->address;
}

uint64_t WebSocketServer::BytesSent() const { return _impl->bytesSent; }

size_t WebSocketServer::ConnectionCount() const {
    size_t n = 0;
    for (auto& [id, p] : _impl->peers) n += p->closed ? 0 : 1;
    return n;
}

void WebSocketServer::Poll() {
    for (auto& [id, p] : _impl->peers) p->Resume();  // only starts reads: no callback runs here
    _impl->ioc.restart();
    _impl->ioc.poll();
}

// ---------------------------------------------------------------------------------------
// Client

struct WebSocketClient::Impl {
    enum class State { Idle, Connecting, Connected };
    Impl(WebSocketClient& o, TransportOptions opt) : owner(o), options(std::move(opt)) {}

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
        const uint64_t g = generation;
        const std::string host = targetHost;
        peer = std::make_shared<Peer>(ioc, options);
        auto p = peer;
        beast::get_lowest_layer(p->ws).expires_after(Seconds(options.handshakeTimeout));
        beast::get_lowest_layer(p->ws).async_connect(endpoints, [this, g, p, host](error_code ec, const tcp::endpoint& ep) {
            if (g != generation) return;
            if (ec) return Fail(TransportError::ConnectFailed, ec.message());
            p->address = ep.address().to_string();
            error_code ignored;
            beast::get_lowest_layer(p->ws).socket().set_option(tcp::no_delay(true), ignored);
            beast::get_lowest_layer(p->ws).expires_never();
            auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
            timeouts.handshake_timeout = Seconds(options.handshakeTimeout);
            p->ws.set_option(timeouts);
            p->ws.async_handshake(host + ":" + std::to_string(ep.port()), "/", [this, g, p](error_code ec) {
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
        });
    }

    WebSocketClient& owner;
    TransportOptions options;
    asio::io_context ioc;  // before the socket: destroyed after it
    std::shared_ptr<Peer> peer;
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
    TransportLog::Write(LogLevel::Info, Format("[WebSocket] connecting to {0}:{1}", host, port));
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
bool WebSocketClient::Send(std::span<const uint8_t> data) {
    if (!IsConnected() || !_impl->peer) return false;
    return _impl->peer->Send(data);
}

size_t WebSocketClient::QueuedBytes() const { return _impl->peer ? _impl->peer->queuedBytes : 0; }

void WebSocketClient::Poll() {
    _impl->CheckLookup();
    if (_impl->peer) _impl->peer->Resume();
    _impl->ioc.restart();
    _impl->ioc.poll();
}

}  // namespace brisko
