#include "engine/net/Transport.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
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

std::shared_ptr<ILogger> TransportLog::SetLogger(std::shared_ptr<ILogger> logger) {
    std::lock_guard lock(g_logMutex);
    std::swap(g_transportLogger, logger);
    return logger;
}

std::shared_ptr<ILogger> TransportLog::GetLogger() {
    std::lock_guard lock(g_logMutex);
    return g_transportLogger;
}

namespace {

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

// One WebSocket connection: a read loop and a queue of frames to write.
struct Peer : std::enable_shared_from_this<Peer> {
    explicit Peer(tcp::socket socket) : ws(std::move(socket)) {}
    explicit Peer(asio::io_context& ioc) : ws(ioc) {}

    void Begin(size_t maxMessageSize) {
        ws.binary(true);
        ws.read_message_max(maxMessageSize);
        Read();
    }
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
    }
    void OnRead(const error_code& ec) {
        if (closed) return;
        if (ec) return Close(Classify(ec), ec.message());
        if (!ws.got_binary()) return Close(TransportError::InvalidData, "text frame");
        auto bytes = buffer.cdata();
        message.assign(static_cast<const uint8_t*>(bytes.data()), static_cast<const uint8_t*>(bytes.data()) + bytes.size());
        buffer.consume(buffer.size());
        if (onMessage) onMessage(std::span<const uint8_t>(message));
        if (!closed) Read();
    }
    bool Send(std::span<const uint8_t> data) {
        if (closed) return false;
        queue.emplace_back(data.begin(), data.end());
        if (!writing) Write();
        return true;
    }
    void Write() {
        writing = true;
        ws.async_write(asio::buffer(queue.front()), [self = shared_from_this()](error_code ec, size_t) {
            self->writing = false;
            if (self->closed) return;
            if (ec) return self->Close(Classify(ec), ec.message());
            self->queue.pop_front();
            if (!self->queue.empty()) self->Write();
        });
    }
    /// Closes the socket; the close callback runs from the io context, never inside the
    /// caller (which may be this peer's own message callback).
    void Close(TransportError reason, std::string text) {
        if (closed) return;
        closed = true;
        error_code ignored;
        beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws).close();
        queue.clear();
        if (auto cb = std::move(onClosed)) {
            onClosed = nullptr;
            asio::post(ws.get_executor(), [cb = std::move(cb), reason, text = std::move(text)] { cb(reason, text); });
        }
        onMessage = nullptr;
    }

    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::vector<uint8_t> message;
    std::deque<std::vector<uint8_t>> queue;
    bool writing = false;
    bool closed = false;
    std::string address;
    std::function<void(std::span<const uint8_t>)> onMessage;
    std::function<void(TransportError, const std::string&)> onClosed;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Server

struct WebSocketServer::Impl {
    Impl(WebSocketServer& o, TransportOptions opt) : owner(o), options(opt) {}

    void Accept() {
        acceptor.async_accept([this, g = generation](error_code ec, tcp::socket socket) {
            if (g != generation || !active) return;
            if (!ec) Handshake(std::move(socket));
            else TransportLog::Write(LogLevel::Warning, Format("[WebSocket] accept failed: {0}", ec.message()));
            Accept();
        });
    }
    void Handshake(tcp::socket socket) {
        // Small frames go out at once: no waiting for the peer's acknowledgement (Nagle).
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto peer = std::make_shared<Peer>(std::move(socket));
        error_code ec;
        auto ep = beast::get_lowest_layer(peer->ws).socket().remote_endpoint(ec);
        peer->address = ec ? "" : ep.address().to_string();
        peer->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        pending.push_back(peer);
        peer->ws.async_accept([this, peer, g = generation](error_code ec) {
            std::erase(pending, peer);
            if (g != generation || !active || peer->closed) return;
            if (ec) {
                TransportLog::Write(LogLevel::Warning, Format("[WebSocket] handshake failed from {0}: {1}", peer->address, ec.message()));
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
                    TransportLog::Write(LogLevel::Warning, Format("[WebSocket] connection {0} closed: {1} ({2})", id, ToString(reason), text));
                    if (owner.onError) owner.onError(id, reason, text);
                }
                if (owner.onDisconnected) owner.onDisconnected(id);
            };
            peer->Begin(options.maxMessageSize);
            if (owner.onConnected) owner.onConnected(id);
        });
    }
    void CloseAll() {
        ++generation;
        active = false;
        error_code ignored;
        acceptor.close(ignored);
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
    asio::io_context ioc;  // first: destroyed last
    tcp::acceptor acceptor{ioc};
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
    _impl->ioc.restart();
    _impl->ioc.poll();
}

// ---------------------------------------------------------------------------------------
// Client

struct WebSocketClient::Impl {
    enum class State { Idle, Connecting, Connected };
    Impl(WebSocketClient& o, TransportOptions opt) : owner(o), options(opt) {}

    void Fail(TransportError error, const std::string& text) {
        state = State::Idle;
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

    WebSocketClient& owner;
    TransportOptions options;
    asio::io_context ioc;  // first: destroyed last
    tcp::resolver resolver{ioc};
    std::shared_ptr<Peer> peer;
    State state = State::Idle;
    uint64_t generation = 0;
};

WebSocketClient::WebSocketClient(TransportOptions options) : _impl(std::make_unique<Impl>(*this, options)) {}
WebSocketClient::~WebSocketClient() { Disconnect(); }

void WebSocketClient::Connect(const std::string& host, uint16_t port) {
    Disconnect();
    auto& im = *_impl;
    im.state = Impl::State::Connecting;
    const uint64_t g = ++im.generation;
    const std::string target = host + ":" + std::to_string(port);
    // Names are looked up at once (the hosts file or the system resolver): the
    // asynchronous lookup would run on a hidden thread.
    error_code ec;
    tcp::resolver::results_type results;
    asio::ip::address numeric = asio::ip::make_address(host, ec);
    if (!ec) results = tcp::resolver::results_type::create(tcp::endpoint(numeric, port), host, std::to_string(port));
    else results = im.resolver.resolve(host, std::to_string(port), ec);
    if (ec) {
        // Reported from the io context, as every other outcome is.
        asio::post(im.ioc, [this, g, msg = ec.message()] {
            if (g == _impl->generation) _impl->Fail(TransportError::ConnectFailed, msg);
        });
        return;
    }
    {
        im.peer = std::make_shared<Peer>(im.ioc);
        auto peer = im.peer;
        beast::get_lowest_layer(peer->ws).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(peer->ws).async_connect(results, [this, g, peer, host](error_code ec, const tcp::endpoint& ep) {
            auto& im = *_impl;
            if (g != im.generation) return;
            if (ec) return im.Fail(TransportError::ConnectFailed, ec.message());
            peer->address = ep.address().to_string();
            error_code ignored;
            beast::get_lowest_layer(peer->ws).socket().set_option(tcp::no_delay(true), ignored);
            beast::get_lowest_layer(peer->ws).expires_never();
            peer->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            peer->ws.async_handshake(host + ":" + std::to_string(ep.port()), "/", [this, g, peer](error_code ec) {
                auto& im = *_impl;
                if (g != im.generation) return;
                if (ec) return im.Fail(TransportError::ConnectFailed, ec.message());
                im.state = Impl::State::Connected;
                peer->onMessage = [this](std::span<const uint8_t> data) {
                    if (onData) onData(data);
                };
                peer->onClosed = [this, g](TransportError reason, const std::string& text) {
                    auto& im = *_impl;
                    if (g != im.generation) return;
                    im.state = Impl::State::Idle;
                    ++im.generation;
                    if (reason != TransportError::None) {
                        TransportLog::Write(LogLevel::Warning, Format("[WebSocket] client closed: {0} ({1})", ToString(reason), text));
                        if (onError) onError(reason, text);
                    }
                    if (onDisconnected) onDisconnected();
                };
                peer->Begin(im.options.maxMessageSize);
                if (onConnected) onConnected();
            });
        });
    }
    TransportLog::Write(LogLevel::Info, Format("[WebSocket] connecting to {0}", target));
}

void WebSocketClient::Disconnect() {
    auto& im = *_impl;
    ++im.generation;
    im.resolver.cancel();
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

void WebSocketClient::Poll() {
    _impl->ioc.restart();
    _impl->ioc.poll();
}

}  // namespace brisko
