// A client's WebSocket frames as a server's plain peer reads them past the handshake, fed
// in pieces whose sizes the input chooses too.
#include "engine/net/WebSocketFrames.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the piece size, so frames are also seen cut anywhere.
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    brisko::WsClientFrameReader reader(4096);
    size_t bytes = 0;
    for (size_t at = 1; at < size; at += piece) {
        reader.Append(std::span<const uint8_t>(data + at, std::min(piece, size - at)));
        for (;;) {
            const auto item = reader.Next();
            if (item.kind == brisko::WsClientFrameReader::Kind::NeedMore) break;
            if (item.kind == brisko::WsClientFrameReader::Kind::Error) return 0;
            for (uint8_t b : item.payload) bytes += b;  // every byte handed on can be read
        }
        if (reader.Buffered() > size) __builtin_trap();  // holds no more than it was given
    }
    volatile size_t seen = bytes;
    (void)seen;
    return 0;
}
