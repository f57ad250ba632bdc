/*
 * Keeps used frame buffers per thread for reuse and turns message values into bytes and back. The
 * larger reads are built on the smaller ones and store to the caller's variable only once the
 * whole value is in. Bytes are taken only after Need has found them present, and a failed Need or
 * a refused value both clear the same flag, which stops the reads that follow.
 */
#include "engine/net/NetBuffer.h"

namespace brisko {

namespace {

// bytes is the sum of the capacities of the kept buffers, not of their sizes; Take and Give both
// keep it so.
struct KeptBuffers {
    std::vector<std::vector<uint8_t>> buffers;
    size_t bytes = 0;
};
thread_local KeptBuffers t_kept;

}  // namespace

std::vector<uint8_t> FrameBuffers::Take(size_t capacity) {
    std::vector<uint8_t> b;
    if (!t_kept.buffers.empty()) {
        b = std::move(t_kept.buffers.back());
        t_kept.buffers.pop_back();
        // Subtracted before the reserve below, which may enlarge the buffer: the amount has to
        // equal what Give added.
        t_kept.bytes -= b.capacity();
    }
    b.reserve(capacity);
    return b;
}

void FrameBuffers::Give(std::vector<uint8_t>&& buffer) {
    const size_t room = buffer.capacity();
    // A refused buffer is not moved from, so its memory goes when the caller's vector does.
    if (room == 0 || room > kMaxBufferBytes || t_kept.buffers.size() >= kMaxKept || t_kept.bytes + room > kMaxKeptBytes) return;
    // clear drops the contents but leaves the capacity, which is what is worth keeping.
    buffer.clear();
    t_kept.bytes += room;
    t_kept.buffers.push_back(std::move(buffer));
}

size_t FrameBuffers::Kept() { return t_kept.buffers.size(); }

// 300 (binary 10 0101100) goes out as 0xAC, the low seven bits with the continue bit set, then
// 0x02.
void NetWriter::WriteVarUInt(uint64_t v) {
    while (v >= 0x80) {
        _data.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    _data.push_back(static_cast<uint8_t>(v));
}

void NetWriter::WriteString(std::string_view s) {
    WriteVarUInt(s.size());
    _data.insert(_data.end(), s.begin(), s.end());
}

bool NetReader::ReadU8(uint8_t& v) {
    if (!Need(1)) return false;
    v = _data[_pos++];
    return true;
}

bool NetReader::ReadBool(bool& v) {
    uint8_t b;
    if (!ReadU8(b)) return false;
    if (b > 1) return Fail();
    v = b == 1;
    return true;
}

bool NetReader::ReadI32(int32_t& v) {
    uint32_t u;
    if (!ReadU32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool NetReader::ReadI64(int64_t& v) {
    uint64_t u;
    if (!ReadU64(u)) return false;
    v = static_cast<int64_t>(u);
    return true;
}

bool NetReader::ReadFloat(float& v) {
    uint32_t u;
    if (!ReadU32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
}

bool NetReader::ReadDouble(double& v) {
    uint64_t u;
    if (!ReadU64(u)) return false;
    std::memcpy(&v, &u, 8);
    return true;
}

bool NetReader::ReadFiniteFloat(float& v, float maxAbs) {
    float f;
    if (!ReadFloat(f)) return false;
    if (!IsSaneFloat(f, maxAbs)) return Fail();
    v = f;
    return true;
}

bool NetReader::ReadVarUInt(uint64_t& v) {
    uint64_t r = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        uint8_t b;
        if (!ReadU8(b)) return false;
        // The tenth byte may carry only the top bit.
        if (shift == 63 && b > 1) return Fail();
        // Bytes 0xAC 0x02 give 44, then 2 << 7 = 256, together 300.
        r |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) {
            v = r;
            return true;
        }
    }
    return Fail();
}

bool NetReader::ReadVarInt(int64_t& v) {
    uint64_t u;
    if (!ReadVarUInt(u)) return false;
    // The low bit is the sign: ~(u & 1) + 1 is zero for even u and all ones for odd, so 4 gives 2
    // and 3 gives 1 ^ ~0 = -2.
    v = static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
    return true;
}

bool NetReader::ReadString(std::string& s, size_t maxBytes) {
    uint64_t n;
    if (!ReadVarUInt(n)) return false;
    // Tested while still 64 bits wide, before the cast to size_t and before any string memory is
    // taken.
    if (n > maxBytes) return Fail();
    std::span<const uint8_t> bytes;
    if (!ReadBytes(static_cast<size_t>(n), bytes)) return false;
    s.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

// Copies nothing: out views the reader's own data and is valid only as long as that data is.
bool NetReader::ReadBytes(size_t count, std::span<const uint8_t>& out) {
    if (!Need(count)) return false;
    out = _data.subspan(_pos, count);
    _pos += count;
    return true;
}

bool NetReader::ReadVector2(Vector2& v) {
    Vector2 r;
    if (!ReadFloat(r.x) || !ReadFloat(r.y)) return false;
    v = r;
    return true;
}

bool NetReader::ReadVector3(Vector3& v) {
    Vector3 r;
    if (!ReadFloat(r.x) || !ReadFloat(r.y) || !ReadFloat(r.z)) return false;
    v = r;
    return true;
}

bool NetReader::ReadQuaternion(Quaternion& q) {
    Quaternion r;
    if (!ReadFloat(r.x) || !ReadFloat(r.y) || !ReadFloat(r.z) || !ReadFloat(r.w)) return false;
    q = r;
    return true;
}

// The nested reader has its own position and failure flag, so a bad value inside it does not fail
// this reader.
bool NetReader::ReadSub(size_t count, NetReader& sub) {
    std::span<const uint8_t> bytes;
    if (!ReadBytes(count, bytes)) return false;
    sub = NetReader(bytes);
    return true;
}

}  // namespace brisko
