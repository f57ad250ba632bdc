/*
 * Builds the header of an unmasked WebSocket frame for sending and cuts a client's incoming byte
 * stream back into messages. Append gathers raw bytes in whatever pieces they arrive; Next is then
 * called repeatedly until it returns an empty item, which means the next frame is still
 * incomplete. Spans in the returned items point into the reader's own buffers, so they must be
 * used up before the next Append or Next. The first error is kept: from then on Append drops its
 * input and Next repeats that error.
 */
#include "engine/net/WebSocketFrames.h"

#include <algorithm>

namespace brisko {

// Writes the shortest length form that fits and returns how many bytes of out were used. A size of
// 300 gives 126, 1, 44 after the opcode byte, since 300 = 1 * 256 + 44.
size_t WsServerFrameHeader(WsOpcode opcode, size_t size, uint8_t out[10]) {
    out[0] = static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode));
    if (size < 126) {
        out[1] = static_cast<uint8_t>(size);
        return 2;
    }
    if (size <= 0xFFFF) {
        out[1] = 126;
        out[2] = static_cast<uint8_t>(size >> 8);
        out[3] = static_cast<uint8_t>(size);
        return 4;
    }
    out[1] = 127;
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (56 - 8 * i));
    return 10;
}

void WsClientFrameReader::Append(std::span<const uint8_t> bytes) {
    if (_failed.kind == Kind::Error) return;
    // What was read goes before more comes, so the buffer holds about one frame.
    if (_begin > 0 && (_begin == _in.size() || _begin >= _in.size() / 2)) {
        // Waiting until about half the buffer is consumed keeps many small frames from each
        // shifting the whole remainder.
        _in.erase(_in.begin(), _in.begin() + static_cast<std::ptrdiff_t>(_begin));
        _begin = 0;
    }
    _in.insert(_in.end(), bytes.begin(), bytes.end());
}

WsClientFrameReader::Item WsClientFrameReader::Fail(TransportError e, const char* why) {
    _failed = Item{Kind::Error, {}, e, why};
    _in.clear();
    _message.clear();
    _begin = 0;
    return _failed;
}

WsClientFrameReader::Item WsClientFrameReader::Next() {
    for (;;) {
        if (_failed.kind == Kind::Error) return _failed;
        const uint8_t* p = _in.data() + _begin;
        const size_t have = _in.size() - _begin;
        if (have < 2) return {};
        const bool fin = p[0] & 0x80;
        const auto op = static_cast<WsOpcode>(p[0] & 0x0F);
        if (p[0] & 0x70) return Fail(TransportError::InvalidData, "reserved bits set");
        if (!(p[1] & 0x80)) return Fail(TransportError::InvalidData, "unmasked frame");
        const uint8_t len7 = p[1] & 0x7F;
        const size_t lengthBytes = len7 == 126 ? 2 : len7 == 127 ? 8 : 0;
        const size_t header = 2 + lengthBytes + 4;
        if (have < 2 + lengthBytes) return {};  // the checks below need no mask key
        uint64_t length = len7;
        if (lengthBytes) {
            length = 0;
            for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | p[2 + i];
            // The shortest form only, and never the top bit of the long one.
            if ((len7 == 126 && length < 126) || (len7 == 127 && (length <= 0xFFFF || (length >> 63))))
                return Fail(TransportError::InvalidData, "bad frame length");
        }
        const bool control = static_cast<uint8_t>(op) & 0x8;
        switch (op) {
            case WsOpcode::Continuation:
                if (!_fragmented) return Fail(TransportError::InvalidData, "continuation without a message");
                break;
            case WsOpcode::Text: return Fail(TransportError::InvalidData, "text frame");
            case WsOpcode::Binary:
                if (_fragmented) return Fail(TransportError::InvalidData, "a message inside a message");
                break;
            case WsOpcode::Close:
            case WsOpcode::Ping:
            case WsOpcode::Pong:
                if (!fin || length > 125) return Fail(TransportError::InvalidData, "bad control frame");
                break;
            default: return Fail(TransportError::InvalidData, "unknown opcode");
        }
        if (!control && length + _message.size() > _max) return Fail(TransportError::MessageTooLarge, "message too big");
        // Nothing has been consumed yet, so a later call parses the same header again. Subtracting
        // instead of adding header to length keeps a huge announced length from overflowing.
        if (have < header || have - header < length) return {};
        uint8_t* payload = _in.data() + _begin + header;
        const uint8_t* mask = payload - 4;
        const size_t n = static_cast<size_t>(length);
        // Unmasks in place, which must happen once per frame; moving _begin past it ensures that.
        for (size_t i = 0; i < n; ++i) payload[i] ^= mask[i & 3];
        _begin += header + n;
        const std::span<const uint8_t> bytes(payload, n);
        // Control frames leave before _message and _fragmented are touched, so a ping between two
        // fragments does not disturb the message being joined.
        if (op == WsOpcode::Pong) continue;
        if (op == WsOpcode::Ping) return {Kind::Ping, bytes};
        if (op == WsOpcode::Close) {
            if (n == 1) return Fail(TransportError::InvalidData, "bad close frame");
            return {Kind::Close, bytes};
        }
        if (fin && !_fragmented) return {Kind::Message, bytes};
        if (!_fragmented) _message.clear();
        _message.insert(_message.end(), bytes.begin(), bytes.end());
        // Binary without fin, then a continuation with fin, sets this true and then false, and the
        // joined bytes go out on the second frame.
        _fragmented = !fin;
        if (fin) return {Kind::Message, std::span<const uint8_t>(_message)};
    }
}

}  // namespace brisko
