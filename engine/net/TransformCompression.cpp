/*
 * Turns vectors into integer steps and rotations into one 32-bit word, and back. A sender
 * quantizes, subtracts the steps it sent last and writes the difference; a receiver reads it, adds
 * it to the steps it holds and dequantizes. Both ends therefore need the same precision and the
 * same base steps, and neither is carried in the data. No state is kept here, so tracking the base
 * is up to the caller.
 */
#include "engine/net/TransformCompression.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisko::TransformCompression {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;  // 2^63, exact in a double

// Nearest integer, halves to the even neighbour, whatever the floating-point mode.
double RoundHalfEven(double q) {
    // Because floor rounds down for negatives too, diff is never negative: 2.5 gives 2, 3.5 gives
    // 4, and -2.5 has floor -3, which is odd, so it gives -2.
    const double f = std::floor(q);
    const double diff = q - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

bool ValidPrecision(float precision) { return std::isfinite(precision) && precision > 0; }

int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

}  // namespace

bool Quantize(float value, float precision, int64_t& result) {
    if (!std::isfinite(value) || !ValidPrecision(precision)) return false;
    const double r = RoundHalfEven(static_cast<double>(value) / static_cast<double>(precision));
    // Converting a double outside the int64_t range is undefined, so the limits are tested first.
    // The upper test includes equality because 2^63 itself does not fit, while -2^63 does.
    if (r >= kTwo63) result = std::numeric_limits<int64_t>::max();
    else if (r < -kTwo63) result = std::numeric_limits<int64_t>::min();
    else result = static_cast<int64_t>(r);
    return true;
}

bool Quantize(const Vector3& value, float precision, QuantizedVector& result) {
    // Filled aside, so that a bad y or z does not leave result half written.
    QuantizedVector q;
    if (!Quantize(value.x, precision, q.x) || !Quantize(value.y, precision, q.y) || !Quantize(value.z, precision, q.z))
        return false;
    result = q;
    return true;
}

float Dequantize(int64_t steps, float precision) {
    return static_cast<float>(static_cast<double>(steps) * static_cast<double>(precision));
}

Vector3 Dequantize(const QuantizedVector& steps, float precision) {
    return {Dequantize(steps.x, precision), Dequantize(steps.y, precision), Dequantize(steps.z, precision)};
}

QuantizedVector Subtract(const QuantizedVector& a, const QuantizedVector& b) {
    // Unsigned arithmetic wraps where signed overflow would be undefined, which is why Add
    // restores the exact value even after a difference has wrapped.
    auto sub = [](int64_t p, int64_t q) { return Wrap(static_cast<uint64_t>(p) - static_cast<uint64_t>(q)); };
    return {sub(a.x, b.x), sub(a.y, b.y), sub(a.z, b.z)};
}

QuantizedVector Add(const QuantizedVector& a, const QuantizedVector& b) {
    auto add = [](int64_t p, int64_t q) { return Wrap(static_cast<uint64_t>(p) + static_cast<uint64_t>(q)); };
    return {add(a.x, b.x), add(a.y, b.y), add(a.z, b.z)};
}

size_t VarUIntSize(uint64_t v) {
    if (v <= 240) return 1;
    if (v <= 2287) return 2;
    if (v <= 67823) return 3;
    // Testing bytes < 8 first also keeps the shift below 64. 67824 needs 3 bytes plus the marker;
    // 16777216 (2^24) needs 4 plus the marker.
    size_t bytes = 3;
    while (bytes < 8 && v >= (uint64_t{1} << (8 * bytes))) ++bytes;
    return 1 + bytes;
}

void WriteVarUInt(NetWriter& w, uint64_t v) {
    if (v <= 240) {
        w.WriteU8(static_cast<uint8_t>(v));
    } else if (v <= 2287) {
        // The first byte, 241 to 248, carries the high bits: 1000 - 240 = 760 is written as 243,
        // 248 and read back as 240 + 256 * 2 + 248.
        w.WriteU8(static_cast<uint8_t>(241 + ((v - 240) >> 8)));
        w.WriteU8(static_cast<uint8_t>((v - 240) & 255));
    } else if (v <= 67823) {
        w.WriteU8(249);
        w.WriteU8(static_cast<uint8_t>((v - 2288) >> 8));
        w.WriteU8(static_cast<uint8_t>((v - 2288) & 255));
    } else {
        const size_t bytes = VarUIntSize(v) - 1;  // 3 to 8
        // The marker, 250 to 255, gives the byte count; the value follows with its lowest byte
        // first.
        w.WriteU8(static_cast<uint8_t>(247 + bytes));
        for (size_t i = 0; i < bytes; ++i) w.WriteU8(static_cast<uint8_t>(v >> (8 * i)));
    }
}

bool ReadVarUInt(NetReader& r, uint64_t& v) {
    uint8_t a0, a1, a2;
    if (!r.ReadU8(a0)) return false;
    if (a0 <= 240) {
        v = a0;
        return true;
    }
    if (a0 <= 248) {
        if (!r.ReadU8(a1)) return false;
        v = 240 + 256 * uint64_t{a0 - 241u} + a1;
        return true;
    }
    if (a0 == 249) {
        if (!r.ReadU8(a1) || !r.ReadU8(a2)) return false;
        v = 2288 + 256 * uint64_t{a1} + a2;
        return true;
    }
    const size_t bytes = a0 - 247u;  // 250 -> 3 ... 255 -> 8
    uint64_t out = 0;
    for (size_t i = 0; i < bytes; ++i) {
        uint8_t b;
        if (!r.ReadU8(b)) return false;
        out |= uint64_t{b} << (8 * i);
    }
    v = out;
    return true;
}

void WriteDelta(NetWriter& w, const QuantizedVector& d) {
    WriteVarUInt(w, ZigZagEncode(d.x));
    WriteVarUInt(w, ZigZagEncode(d.y));
    WriteVarUInt(w, ZigZagEncode(d.z));
}

bool ReadDelta(NetReader& r, QuantizedVector& d) {
    uint64_t x, y, z;
    if (!ReadVarUInt(r, x) || !ReadVarUInt(r, y) || !ReadVarUInt(r, z)) return false;
    d = {ZigZagDecode(x), ZigZagDecode(y), ZigZagDecode(z)};
    return true;
}

bool NormalizeChecked(const Quaternion& q, Quaternion& out) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) return false;
    // In doubles: the squares of large floats would overflow a float.
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double len2 = x * x + y * y + z * z + w * w;
    // The squared length is compared, so a quaternion of length 1e-20 is refused as having none.
    if (!(len2 > std::numeric_limits<float>::min())) return false;
    const double len = std::sqrt(len2);
    out = {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len),
           static_cast<float>(w / len)};
    return true;
}

namespace {
// About 1 / sqrt(2) either way: a component beyond that would have to be the largest, as two such
// squares exceed 1.
constexpr float kSmallestThreeMin = -0.707107f;
constexpr float kSmallestThreeRange = 1.414214f;
}  // namespace

uint32_t CompressQuaternion(const Quaternion& q) {
    Quaternion n;
    if (!NormalizeChecked(q, n)) n = Quaternion::identity();
    const float c[4] = {n.x, n.y, n.z, n.w};
    uint32_t largest = 0;
    for (uint32_t i = 1; i < 4; ++i)
        if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;  // ties: the earlier one
    // A quaternion and its negation are the same rotation, so flipping makes the dropped component
    // positive and its sign need not be sent.
    const float sign = c[largest] < 0 ? -1.0f : 1.0f;
    uint32_t bits = largest << 30;
    int shift = 20;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == largest) continue;
        const float mapped = (c[i] * sign - kSmallestThreeMin) / kSmallestThreeRange * 1023.0f;
        // The clamp keeps rounding at the ends from spilling into the neighbouring 10 bits. Zero
        // maps to 511.5, is stored as 511 and decodes to about -0.0007.
        const uint32_t n10 = static_cast<uint32_t>(std::clamp(mapped, 0.0f, 1023.0f));  // truncates
        bits |= n10 << shift;
        shift -= 10;
    }
    return bits;
}

Quaternion DecompressQuaternion(uint32_t bits) {
    const uint32_t largest = bits >> 30;
    float c[4];
    float sum = 0;
    int shift = 20;
    for (uint32_t i = 0; i < 4; ++i) {
        if (i == largest) continue;
        const uint32_t n10 = (bits >> shift) & 1023u;
        // Fields are taken in the order they were packed, so both loops must skip the same index
        // and step alike.
        shift -= 10;
        c[i] = static_cast<float>(n10) / 1023.0f * kSmallestThreeRange + kSmallestThreeMin;
        sum += c[i] * c[i];
    }
    // Three crafted values may square to more than 1: the largest is then 0, not NaN.
    c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    Quaternion out;
    if (!NormalizeChecked({c[0], c[1], c[2], c[3]}, out)) return Quaternion::identity();
    return out;
}

}  // namespace brisko::TransformCompression
