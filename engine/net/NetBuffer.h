// Bounds-checked binary writing and reading of network messages (little-endian).
//
// A reader never reads past its end: a short buffer, a length over its limit or a bad
// value makes the read fail, leaves the target untouched and marks the reader failed, so
// every later read fails too and the caller checks ok() once at the end.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"

namespace brisko {

/// Longest string a reader accepts unless told otherwise (bytes).
inline constexpr size_t kNetMaxString = 16 * 1024;
/// Most elements a reader accepts in a vector unless told otherwise.
inline constexpr size_t kNetMaxElements = 4096;

class NetWriter {
public:
    void WriteU8(uint8_t v) { _data.push_back(v); }
    void WriteBool(bool v) { WriteU8(v ? 1 : 0); }
    void WriteU16(uint16_t v) { WriteLE(v); }
    void WriteU32(uint32_t v) { WriteLE(v); }
    void WriteU64(uint64_t v) { WriteLE(v); }
    void WriteI32(int32_t v) { WriteLE(static_cast<uint32_t>(v)); }
    void WriteI64(int64_t v) { WriteLE(static_cast<uint64_t>(v)); }
    void WriteFloat(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        WriteLE(u);
    }
    void WriteDouble(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        WriteLE(u);
    }
    /// Seven bits a byte, low bits first.
    void WriteVarUInt(uint64_t v);
    /// ZigZag then variable length: small magnitudes of either sign take one byte.
    void WriteVarInt(int64_t v) { WriteVarUInt((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    /// Length (variable) then the bytes.
    void WriteString(std::string_view s);
    void WriteBytes(std::span<const uint8_t> bytes) { _data.insert(_data.end(), bytes.begin(), bytes.end()); }
    void WriteVector2(const Vector2& v) { WriteFloat(v.x), WriteFloat(v.y); }
    void WriteVector3(const Vector3& v) { WriteFloat(v.x), WriteFloat(v.y), WriteFloat(v.z); }
    void WriteQuaternion(const Quaternion& q) { WriteFloat(q.x), WriteFloat(q.y), WriteFloat(q.z), WriteFloat(q.w); }

    const std::vector<uint8_t>& data() const { return _data; }
    std::vector<uint8_t>& data() { return _data; }
    size_t size() const { return _data.size(); }
    void Clear() { _data.clear(); }

private:
    template <class U>
    void WriteLE(U v) {
        for (size_t i = 0; i < sizeof(U); ++i) _data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> _data;
};

/// Byte buffers for outgoing frames, kept once written and handed out again: a server
/// that writes every client once a beat then makes no new frame buffer for each write.
/// One store per thread (a transport writes on the thread that polls it), bounded in
/// buffers and bytes; a buffer past the bound is simply freed.
class FrameBuffers {
public:
    /// An empty buffer with room for at least `capacity` bytes.
    static std::vector<uint8_t> Take(size_t capacity);
    /// A buffer that is done with: its bytes go, its room is kept for a later Take.
    static void Give(std::vector<uint8_t>&& buffer);
    /// Buffers kept on this thread (for tests).
    static size_t Kept();

    static constexpr size_t kMaxKept = 4096;
    static constexpr size_t kMaxKeptBytes = 32u << 20;
    static constexpr size_t kMaxBufferBytes = 1u << 20;
};

class NetReader {
public:
    NetReader() = default;
    explicit NetReader(std::span<const uint8_t> data) : _data(data) {}

    bool ok() const { return _ok; }
    size_t remaining() const { return _ok ? _data.size() - _pos : 0; }
    bool AtEnd() const { return _ok && _pos == _data.size(); }
    /// Marks the reader failed (a caller found a bad value).
    bool Fail() { return _ok = false; }

    bool ReadU8(uint8_t& v);
    bool ReadBool(bool& v);  // only 0 or 1
    bool ReadU16(uint16_t& v) { return ReadLE(v); }
    bool ReadU32(uint32_t& v) { return ReadLE(v); }
    bool ReadU64(uint64_t& v) { return ReadLE(v); }
    bool ReadI32(int32_t& v);
    bool ReadI64(int64_t& v);
    bool ReadFloat(float& v);
    bool ReadDouble(double& v);
    /// A float that is finite and within ±maxAbs; anything else fails the reader.
    bool ReadFiniteFloat(float& v, float maxAbs = 1e9f);
    bool ReadVarUInt(uint64_t& v);
    bool ReadVarInt(int64_t& v);
    bool ReadString(std::string& s, size_t maxBytes = kNetMaxString);
    bool ReadBytes(size_t count, std::span<const uint8_t>& out);
    bool ReadVector2(Vector2& v);
    bool ReadVector3(Vector3& v);
    bool ReadQuaternion(Quaternion& q);
    /// A nested reader over the next count bytes (which this reader skips).
    bool ReadSub(size_t count, NetReader& sub);

private:
    template <class U>
    bool ReadLE(U& v) {
        if (!Need(sizeof(U))) return false;
        U r = 0;
        for (size_t i = 0; i < sizeof(U); ++i) r |= static_cast<U>(static_cast<U>(_data[_pos + i]) << (8 * i));
        _pos += sizeof(U);
        v = r;
        return true;
    }
    bool Need(size_t n) {
        if (!_ok || _data.size() - _pos < n) return _ok = false;
        return true;
    }
    std::span<const uint8_t> _data;
    size_t _pos = 0;
    bool _ok = true;
};

/// Finite and not absurdly large: the check for floats that came from a peer.
inline bool IsSaneFloat(float v, float maxAbs = 1e9f) { return std::isfinite(v) && std::fabs(v) <= maxAbs; }
inline bool IsSane(const Vector3& v, float maxAbs = 1e9f) {
    return IsSaneFloat(v.x, maxAbs) && IsSaneFloat(v.y, maxAbs) && IsSaneFloat(v.z, maxAbs);
}
inline bool IsSane(const Quaternion& q) {
    return IsSaneFloat(q.x, 2) && IsSaneFloat(q.y, 2) && IsSaneFloat(q.z, 2) && IsSaneFloat(q.w, 2);
}

template <class T>
struct IsStdVector : std::false_type {};
template <class T>
struct IsStdVector<std::vector<T>> : std::true_type {};

/// Whether a value read from a peer may be used: floats finite (rotation parts within ±2),
/// in every element of a vector too. Integers, bools and strings are checked by their readers.
template <class T>
bool IsSaneNetValue(const T& v) {
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(v);
    else if constexpr (std::is_same_v<T, Vector2>) return std::isfinite(v.x) && std::isfinite(v.y);
    else if constexpr (std::is_same_v<T, Vector3>) return IsSane(v, 3.4e38f);
    else if constexpr (std::is_same_v<T, Quaternion>) return IsSane(v);
    else if constexpr (IsStdVector<T>::value) {
        for (const auto& e : v)
            if (!IsSaneNetValue(e)) return false;
        return true;
    } else return true;
}

/// How a value type goes on the wire: synchronised variables, command and call arguments.
template <class T, class = void>
struct NetCodec;

template <class T>
struct NetCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Write(NetWriter& w, T v) {
        if constexpr (std::is_signed_v<T>) w.WriteVarInt(static_cast<int64_t>(v));
        else w.WriteVarUInt(static_cast<uint64_t>(v));
    }
    static bool Read(NetReader& r, T& v) {
        if constexpr (std::is_signed_v<T>) {
            int64_t x;
            if (!r.ReadVarInt(x)) return false;
            if (x < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                x > static_cast<int64_t>(std::numeric_limits<T>::max()))
                return r.Fail();
            v = static_cast<T>(x);
        } else {
            uint64_t x;
            if (!r.ReadVarUInt(x)) return false;
            if (x > static_cast<uint64_t>(std::numeric_limits<T>::max())) return r.Fail();
            v = static_cast<T>(x);
        }
        return true;
    }
};
template <>
struct NetCodec<bool> {
    static void Write(NetWriter& w, bool v) { w.WriteBool(v); }
    static bool Read(NetReader& r, bool& v) { return r.ReadBool(v); }
};
template <>
struct NetCodec<float> {
    static void Write(NetWriter& w, float v) { w.WriteFloat(v); }
    static bool Read(NetReader& r, float& v) { return r.ReadFloat(v); }
};
template <>
struct NetCodec<double> {
    static void Write(NetWriter& w, double v) { w.WriteDouble(v); }
    static bool Read(NetReader& r, double& v) { return r.ReadDouble(v); }
};
template <>
struct NetCodec<std::string> {
    static void Write(NetWriter& w, const std::string& v) { w.WriteString(v); }
    static bool Read(NetReader& r, std::string& v) { return r.ReadString(v); }
};
template <>
struct NetCodec<Vector2> {
    static void Write(NetWriter& w, const Vector2& v) { w.WriteVector2(v); }
    static bool Read(NetReader& r, Vector2& v) { return r.ReadVector2(v); }
};
template <>
struct NetCodec<Vector3> {
    static void Write(NetWriter& w, const Vector3& v) { w.WriteVector3(v); }
    static bool Read(NetReader& r, Vector3& v) { return r.ReadVector3(v); }
};
template <>
struct NetCodec<Quaternion> {
    static void Write(NetWriter& w, const Quaternion& v) { w.WriteQuaternion(v); }
    static bool Read(NetReader& r, Quaternion& v) { return r.ReadQuaternion(v); }
};
template <class T>
struct NetCodec<std::vector<T>> {
    static void Write(NetWriter& w, const std::vector<T>& v) {
        w.WriteVarUInt(v.size());
        for (const auto& e : v) NetCodec<T>::Write(w, e);
    }
    static bool Read(NetReader& r, std::vector<T>& v) {
        uint64_t n;
        if (!r.ReadVarUInt(n)) return false;
        if (n > kNetMaxElements || n > r.remaining()) return r.Fail();  // every element takes a byte at least
        std::vector<T> out(static_cast<size_t>(n));
        for (auto& e : out)
            if (!NetCodec<T>::Read(r, e)) return false;
        v = std::move(out);
        return true;
    }
};

/// The argument type a value travels as: string literals and views become strings.
template <class T>
using NetArgT = std::conditional_t<std::is_convertible_v<const std::decay_t<T>&, std::string_view> &&
                                       !std::is_same_v<std::decay_t<T>, std::string>,
                                   std::string, std::decay_t<T>>;

template <class... A>
void NetWriteAll(NetWriter& w, const A&... args) {
    (NetCodec<NetArgT<A>>::Write(w, NetArgT<A>(args)), ...);
}
/// Reads call arguments; a non-finite float among them fails the reader.
template <class Tuple>
bool NetReadTuple(NetReader& r, Tuple& t) {
    return std::apply([&](auto&... e) { return ((NetCodec<std::decay_t<decltype(e)>>::Read(r, e) && IsSaneNetValue(e)) && ...); }, t) ||
           r.Fail();
}

}  // namespace brisko
