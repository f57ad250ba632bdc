/*
 * Opens a fixed set of misbehaving connections to the server and records for each whether the
 * server closed it. The constructor builds the list with staggered start times. Step, called once
 * per frame from the bots' loop, starts the abusers that are due and moves each one on by its
 * stage counter. Some kinds ride on WebSocketClient and learn of events through its callbacks; the
 * others drive a raw socket by hand. An abuser is no longer driven once it is dropped or the end
 * time has passed, and Results copies out what was noted.
 */
#include "Abuse.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "engine/core/Engine.h"
#include "engine/net/NetBuffer.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/Transport.h"

namespace brisko::bots {

namespace {

// A plain TCP socket that never blocks: the mix runs inside the bots' frame loop.
int ConnectRaw(const std::string& host, uint16_t port) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0 || !res) return -1;
    int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // EINPROGRESS is the normal answer of a non-blocking connect, so it counts as success here; a
    // refusal that arrives later is seen by PeerClosed. Only the first resolved address is tried.
    if (fd >= 0 && ::connect(fd, res->ai_addr, res->ai_addrlen) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    return fd;
}

// True once the peer has closed or reset the socket.
bool PeerClosed(int fd) {
    char buf[4096];
    // At most 64 reads of 4096 bytes, 256 KiB a call, so a talkative peer cannot hold up the frame
    // loop. The data itself is thrown away.
    for (int i = 0; i < 64; ++i) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        // ENOTCONN means the connect is still under way and EAGAIN that nothing has arrived; other
        // errors, such as a reset, count as closed.
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTCONN;
    }
    return false;
}

// A client frame: FIN, the opcode, masked payload (clients must mask).
std::string Frame(uint8_t opcode, const std::string& payload) {
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    const size_t n = payload.size();
    // Lengths up to 125 fit in the second byte; 126 and 127 there announce 2 or 8 more bytes, high
    // byte first. A 300-byte payload gives 0xFE, 0x01, 0x2C.
    if (n < 126) {
        f += static_cast<char>(0x80 | n);
    } else if (n < 65536) {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(0x80 | 127);
        for (int s = 56; s >= 0; s -= 8) f += static_cast<char>((static_cast<uint64_t>(n) >> s) & 0xFF);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

std::string Upgrade(const std::string& host, uint16_t port) {
    return "GET / HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

}  // namespace

struct AbuseMix::Abuser {
    std::string kind;
    double startAt = 0;
    bool started = false, dropped = false, done = false;
    std::string note;
    // Raw socket kinds.
    int fd = -1;
    size_t stage = 0;
    std::string pending;
    // Kinds over the engine's own transport.
    std::unique_ptr<WebSocketClient> ws;
    bool wsConnected = false;
    int framesSeen = 0;

    ~Abuser() {
        if (fd >= 0) ::close(fd);
    }
    void SendPending() {
        while (fd >= 0 && !pending.empty()) {
            // A send may take only part of the text, so the sent bytes are cut off and the rest
            // waits for the next Step, as it does while the connect is pending. MSG_NOSIGNAL
            // matters: without it a closed peer would raise SIGPIPE and end the whole process.
            const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) return;
            pending.erase(0, static_cast<size_t>(n));
        }
    }
};

AbuseMix::AbuseMix(std::string host, uint16_t port, uint64_t seed) {
    struct Kind {
        const char* name;
        double at;
    };
    // Staggered, so each meets a server that is busy with the others.
    const Kind kinds[] = {{"garbage-frame", 0.5}, {"oversized-frame", 1.0}, {"text-frame", 1.5},
                          {"foreign-destroy", 2.0}, {"half-open-handshake", 0.2}, {"connect-and-stall", 0.3},
                          {"silent-peer", 0.4}, {"garbage-frame", 3.0}};
    std::mt19937_64 rng(seed);
    for (const Kind& k : kinds) {
        auto a = std::make_unique<Abuser>();
        a->kind = k.name;
        a->startAt = k.at;
        _abusers.push_back(std::move(a));
    }
    for (auto& a : _abusers) {
        // The callbacks keep this raw pointer. It stays valid because each Abuser lives on the
        // heap and also owns the client that calls back.
        Abuser* self = a.get();
        if (a->kind == "garbage-frame" || a->kind == "oversized-frame" || a->kind == "foreign-destroy" ||
            a->kind == "silent-peer") {
            a->ws = std::make_unique<WebSocketClient>(TransportOptions{4 * 1024 * 1024});
            a->ws->onConnected = [self] { self->wsConnected = true; };
            a->ws->onData = [self](std::span<const uint8_t>) { ++self->framesSeen; };
            a->ws->onDisconnected = [self] {
                // Only a disconnect during the run counts as a drop; once done is set, closing
                // down at the end leaves the result alone.
                if (self->started && !self->done) self->dropped = true;
            };
            a->ws->onError = [self](TransportError e, const std::string& text) {
                if (e == TransportError::ConnectFailed) self->note = "could not connect: " + text;
            };
        }
        a->pending.clear();
        a->note.clear();
        (void)rng;
    }
    _host = std::move(host);
    _port = port;
}

AbuseMix::~AbuseMix() = default;

void AbuseMix::Step(double now, double end) {
    for (auto& ap : _abusers) {
        Abuser& a = *ap;
        if (a.done || a.dropped) continue;
        if (!a.started) {
            if (now < a.startAt) continue;
            a.started = true;
            if (a.ws) {
                a.ws->Connect(_host, _port);
            } else {
                a.fd = ConnectRaw(_host, _port);
                if (a.fd < 0) a.note = "could not connect";
                if (a.kind == "half-open-handshake") {
                    std::string up = Upgrade(_host, _port);
                    a.pending = up.substr(0, up.size() / 2);  // and never the rest
                } else if (a.kind == "text-frame") {
                    a.pending = Upgrade(_host, _port);
                }
            }
        }
        if (a.ws) {
            a.ws->Poll();
            // There is no branch for silent-peer, so it connects, keeps polling and sends nothing
            // of its own from here.
            if (a.wsConnected && a.stage == 0) {
                NetWriter w;
                if (a.kind == "garbage-frame") {
                    // Seeded from the start time (500 and 3000), so the two garbage-frame abusers
                    // send different bytes, yet the same ones on every run.
                    std::mt19937 rng(static_cast<unsigned>(a.startAt * 1000));
                    std::vector<uint8_t> junk(300);
                    for (auto& b : junk) b = static_cast<uint8_t>(rng());
                    a.ws->Send(junk);
                    a.stage = 1;
                } else if (a.kind == "oversized-frame") {
                    std::vector<uint8_t> big(3 * 1024 * 1024, 0xAB);
                    a.ws->Send(big);
                    a.stage = 1;
                } else if (a.kind == "foreign-destroy" && a.framesSeen > 0) {
                    // Waits for its own spawns, then removes an object it does not own.
                    NetWriter msg;
                    msg.WriteU8(static_cast<uint8_t>(NetMessage::Destroy));
                    msg.WriteU32(1);
                    w.WriteDouble(now);
                    // The batch is a time stamp, then the message length, then the message: here 5
                    // bytes, one for the type and four for the id.
                    w.WriteVarUInt(msg.data().size());
                    w.WriteBytes(msg.data());
                    a.ws->Send(w.data());
                    a.stage = 1;
                }
            }
        } else if (a.fd >= 0) {
            a.SendPending();
            // Stage 1 begins only when the whole upgrade request has left. Until then the last
            // branch below watches for a close, as it does again after stage 2.
            if (a.kind == "text-frame" && a.stage == 0 && a.pending.empty()) {
                a.stage = 1;
            } else if (a.kind == "text-frame" && a.stage == 1) {
                // After the answer to the upgrade: one text frame instead of binary.
                char buf[4096];
                const ssize_t n = ::recv(a.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0) a.dropped = true;
                if (n > 0) {
                    a.pending = Frame(0x1, "{\"hello\": \"text\"}");
                    a.stage = 2;
                }
            } else if (PeerClosed(a.fd)) {
                a.dropped = true;
            }
        }
        if (now >= end) a.done = true;
    }
}

std::vector<BotReport::Abuser> AbuseMix::Results() const {
    std::vector<BotReport::Abuser> out;
    for (auto& a : _abusers) out.push_back({a->kind, a->dropped, a->note});
    return out;
}

}  // namespace brisko::bots
