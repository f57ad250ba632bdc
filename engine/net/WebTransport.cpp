// The transport in the browser: the client is the browser's own WebSocket, driven by its
// event loop; what arrives between frames waits in a queue that Poll() hands on, at most
// maxFramesPerPoll frames a call, so callbacks fire inside Poll() as they do natively.
// The same limits hold: an oversized or text frame ends the connection, and so does a
// send queue over its bound. A browser page cannot listen: the server side fails to start.
#include <emscripten.h>
#include <emscripten/websocket.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/net/Transport.h"

namespace brisko {

namespace {
// A page served over https may only open secure sockets.
EM_JS(int, brisko_page_is_https, (), { return location.protocol === "https:" ? 1 : 0; });
}  // namespace

struct WebSocketServer::Impl {
    std::string startError;
};

WebSocketServer::WebSocketServer(TransportOptions) : _impl(std::make_unique<Impl>()) {}
WebSocketServer::~WebSocketServer() = default;
bool WebSocketServer::Start(uint16_t, const std::string&) {
    _impl->startError = "a browser page cannot run a game server";
    TransportLog::Write(LogLevel::Error, "[WebSocket] server: " + _impl->startError);
    return false;
}
const std::string& WebSocketServer::StartError() const { return _impl->startError; }
bool WebSocketServer::UsesTls() const { return false; }
void WebSocketServer::Stop() {}
bool WebSocketServer::IsActive() const { return false; }
uint16_t WebSocketServer::Port() const { return 0; }
bool WebSocketServer::Send(ConnectionId, std::span<const uint8_t>) { return false; }
bool WebSocketServer::Send(ConnectionId, std::vector<uint8_t>&&) { return false; }
bool WebSocketServer::Send(ConnectionId, std::vector<uint8_t>&&, SharedRuns&&) { return false; }
void WebSocketServer::Disconnect(ConnectionId, TransportError) {}
void WebSocketServer::DisconnectAfterSend(ConnectionId, TransportError) {}
size_t WebSocketServer::QueuedBytes(ConnectionId) const { return 0; }
std::string WebSocketServer::Address(ConnectionId) const { return {}; }
size_t WebSocketServer::ConnectionCount() const { return 0; }
uint64_t WebSocketServer::BytesSent() const { return 0; }
void WebSocketServer::Poll() {}
void WebSocketServer::PollWrites() {}

namespace {

enum class EventKind { Open, Message, Error, Close };

struct SocketEvent {
    EventKind kind;
    std::vector<uint8_t> data;
    bool text = false;
    unsigned short code = 0;
    std::string reason;
};

}  // namespace

struct WebSocketClient::Impl {
    enum class State { Idle, Connecting, Connected };

    Impl(WebSocketClient& o, TransportOptions opts) : owner(o), options(std::move(opts)) {}

    WebSocketClient& owner;
    TransportOptions options;
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    State state = State::Idle;
    std::deque<SocketEvent> events;  // what the browser delivered since the last Poll
    std::string target;
    bool sawError = false;
    uint64_t generation = 0;  // a Connect or Disconnect inside a callback ends that Poll

    static Impl* From(void* user) { return static_cast<Impl*>(user); }

    static EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
        From(user)->events.push_back({EventKind::Open, {}, false, 0, {}});
        return EM_TRUE;
    }
    static EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
        auto* im = From(user);
        SocketEvent ev{EventKind::Message, {}, e->isText != 0, 0, {}};
        // Anything over the limit is dropped here, unread: the connection ends in Poll.
        if (e->numBytes <= im->options.maxMessageSize) ev.data.assign(e->data, e->data + e->numBytes);
        else ev.data.resize(0), ev.code = 1009;
        im->events.push_back(std::move(ev));
        return EM_TRUE;
    }
    static EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
        From(user)->events.push_back({EventKind::Error, {}, false, 0, {}});
        return EM_TRUE;
    }
    static EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
        From(user)->events.push_back({EventKind::Close, {}, false, e->code, e->reason});
        return EM_TRUE;
    }

    // The browser takes only 1000 (or an application's own 3000-4999) from a page; the
    // reason went to the log and to the owner already.
    void CloseSocket() {
        if (!socket) return;
        emscripten_websocket_set_onopen_callback(socket, nullptr, nullptr);
        emscripten_websocket_set_onmessage_callback(socket, nullptr, nullptr);
        emscripten_websocket_set_onerror_callback(socket, nullptr, nullptr);
        emscripten_websocket_set_onclose_callback(socket, nullptr, nullptr);
        emscripten_websocket_close(socket, 1000, nullptr);
        emscripten_websocket_delete(socket);
        socket = 0;
        events.clear();
    }

    /// Ends the connection from our side with a reason, then tells the owner.
    void Fail(TransportError reason, const std::string& text) {
        const bool wasConnecting = state == State::Connecting;
        CloseSocket();
        state = State::Idle;
        TransportLog::Write(LogLevel::Warning, Format("[WebSocket] client closed: {0} ({1})", ToString(reason), text));
        if (owner.onError) owner.onError(wasConnecting ? TransportError::ConnectFailed : reason, text);
        if (owner.onDisconnected) owner.onDisconnected();
    }
};

WebSocketClient::WebSocketClient(TransportOptions options) : _impl(std::make_unique<Impl>(*this, std::move(options))) {}
WebSocketClient::~WebSocketClient() { Disconnect(); }

void WebSocketClient::Connect(const std::string& host, uint16_t port) {
    Disconnect();
    auto& im = *_impl;
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    if (brisko_page_is_https()) im.options.useTls = true;
    im.target = std::string(im.options.useTls ? "wss://" : "ws://") + (v6 ? "[" + host + "]" : host) + ":" +
                std::to_string(port) + "/";
    TransportLog::Write(LogLevel::Info, Format("[WebSocket] connecting to {0}:{1}{2}", host, port, im.options.useTls ? " (TLS)" : ""));
    im.state = Impl::State::Connecting;
    im.sawError = false;
    EmscriptenWebSocketCreateAttributes attr;
    emscripten_websocket_init_create_attributes(&attr);
    attr.url = im.target.c_str();
    attr.protocols = nullptr;
    attr.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T s = emscripten_websocket_new(&attr);
    if (s <= 0) {
        // Reported from Poll, as a failed connect is natively.
        im.events.push_back({EventKind::Close, {}, false, 1006, "the browser refused the address " + im.target});
        return;
    }
    im.socket = s;
    emscripten_websocket_set_onopen_callback(s, &im, Impl::OnOpen);
    emscripten_websocket_set_onmessage_callback(s, &im, Impl::OnMessage);
    emscripten_websocket_set_onerror_callback(s, &im, Impl::OnError);
    emscripten_websocket_set_onclose_callback(s, &im, Impl::OnClose);
}

void WebSocketClient::Disconnect() {
    auto& im = *_impl;
    ++im.generation;
    im.CloseSocket();
    im.events.clear();
    im.state = Impl::State::Idle;
}

bool WebSocketClient::IsConnecting() const { return _impl->state == Impl::State::Connecting; }
bool WebSocketClient::IsConnected() const { return _impl->state == Impl::State::Connected; }

bool WebSocketClient::Send(std::span<const uint8_t> data) {
    auto& im = *_impl;
    if (!IsConnected() || !im.socket) return false;
    if (QueuedBytes() + data.size() > im.options.maxSendQueueBytes) {
        im.Fail(TransportError::SendQueueFull, "the server stopped reading");
        return false;
    }
    // The browser copies the bytes out of the wasm memory at once.
    return emscripten_websocket_send_binary(im.socket, const_cast<uint8_t*>(data.data()), data.size()) ==
           EMSCRIPTEN_RESULT_SUCCESS;
}

bool WebSocketClient::Send(std::vector<uint8_t>&& data) { return Send(std::span<const uint8_t>(data)); }

size_t WebSocketClient::QueuedBytes() const {
    unsigned long long n = 0;
    if (_impl->socket) emscripten_websocket_get_buffered_amount(_impl->socket, &n);
    return static_cast<size_t>(n);
}

void WebSocketClient::Poll() {
    auto& im = *_impl;
    int frames = 0;
    const uint64_t g = ++im.generation;
    while (!im.events.empty() && frames < im.options.maxFramesPerPoll && g == im.generation) {
        SocketEvent ev = std::move(im.events.front());
        im.events.pop_front();
        switch (ev.kind) {
            case EventKind::Open:
                im.state = Impl::State::Connected;
                if (onConnected) onConnected();
                break;
            case EventKind::Message:
                ++frames;
                if (ev.code == 1009) return im.Fail(TransportError::MessageTooLarge, "the server sent a frame over the limit");
                if (ev.text) return im.Fail(TransportError::InvalidData, "the server sent a text frame");
                if (onData) onData(ev.data);
                break;
            case EventKind::Error:
                im.sawError = true;  // the close event that follows says more
                break;
            case EventKind::Close: {
                const bool wasConnecting = im.state == Impl::State::Connecting;
                im.CloseSocket();
                im.state = Impl::State::Idle;
                const std::string why = ev.reason.empty() ? Format("closed with code {0}", ev.code) : ev.reason;
                const bool clean = !wasConnecting && ev.code == 1000;
                if (!clean) {
                    const TransportError e = wasConnecting ? TransportError::ConnectFailed
                                             : ev.code == 1009 ? TransportError::MessageTooLarge
                                             : ev.code == 1013 || ev.code == 1008 ? TransportError::Refused
                                                                                 : TransportError::SocketError;
                    TransportLog::Write(LogLevel::Warning, Format("[WebSocket] client closed: {0} ({1})", ToString(e), why));
                    if (onError) onError(e, wasConnecting ? "cannot connect to " + im.target : why);
                }
                if (onDisconnected) onDisconnected();
                return;
            }
        }
    }
}

}  // namespace brisko
