// The WebSocket frames a server's plain peer speaks past the handshake: a client's frames
// read as they come (masked, as a client must send them), and the headers of the server's
// own (unmasked). No extensions are agreed, so reserved bits are always an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/net/Transport.h"

namespace brisko {

enum class WsOpcode : uint8_t { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

/// The header of a final, unmasked frame of size bytes; returns its length (2, 4 or 10).
size_t WsServerFrameHeader(WsOpcode opcode, size_t size, uint8_t out[10]);

/// Reads a client's frames from bytes as they arrive: whole binary messages (fragments
/// joined), pings and closes; pongs are passed over. The first fault is final: every
/// later Next() reports it again.
class WsClientFrameReader {
public:
    explicit WsClientFrameReader(size_t maxMessageSize) : _max(maxMessageSize) {}

    enum class Kind { NeedMore, Message, Ping, Close, Error };
    struct Item {
        Kind kind = Kind::NeedMore;
        std::span<const uint8_t> payload;  // valid until the next Append or Next
        TransportError error = TransportError::None;
        const char* why = "";
    };

    void Append(std::span<const uint8_t> bytes);
    Item Next();
    /// Bytes held: received and not yet read as frames.
    size_t Buffered() const { return _in.size() - _begin; }

private:
    Item Fail(TransportError e, const char* why);
    std::vector<uint8_t> _in;
    size_t _begin = 0;
    std::vector<uint8_t> _message;  // the fragments of a message so far
    bool _fragmented = false;
    Item _failed;
    size_t _max;
};

}  // namespace brisko
