// The compact transform encodings: positions and scales as integer steps of a fixed
// precision, sent as differences in a variable-length form, and rotations in 32 bits.
//
// Everything here is defined for every input: non-finite values are refused, values too
// large for 64 bits saturate, and the integer differences wrap instead of overflowing, so
// whatever a peer sends decodes to some finite value that the caller then range-checks.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/net/NetBuffer.h"

namespace brisko {

/// A position or scale in precision steps.
struct QuantizedVector {
    int64_t x = 0, y = 0, z = 0;
    bool operator==(const QuantizedVector&) const = default;
};

namespace TransformCompression {

/// value / precision, rounded to the nearest step (halves to even), saturating at the 64-bit
/// limits. False (result untouched) for a non-finite value or a precision that is not a
/// positive finite number.
bool Quantize(float value, float precision, int64_t& result);
bool Quantize(const Vector3& value, float precision, QuantizedVector& result);
float Dequantize(int64_t steps, float precision);
Vector3 Dequantize(const QuantizedVector& steps, float precision);

/// Two's complement difference and sum: the inverse of each other for every pair of inputs.
QuantizedVector Subtract(const QuantizedVector& a, const QuantizedVector& b);
QuantizedVector Add(const QuantizedVector& a, const QuantizedVector& b);

/// Small magnitudes of either sign to small unsigned values: 0, -1, 1, -2, 2 -> 0, 1, 2, 3, 4.
constexpr uint64_t ZigZagEncode(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
constexpr int64_t ZigZagDecode(uint64_t u) {
    return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
}

/// The transform's variable-length unsigned integer: one byte up to 240, two up to 2287,
/// three up to 67823, then a marker byte and 3 to 8 bytes.
void WriteVarUInt(NetWriter& w, uint64_t v);
bool ReadVarUInt(NetReader& r, uint64_t& v);
/// Bytes WriteVarUInt takes for v.
size_t VarUIntSize(uint64_t v);

/// Three ZigZag variable-length integers, x, y, z.
void WriteDelta(NetWriter& w, const QuantizedVector& d);
bool ReadDelta(NetReader& r, QuantizedVector& d);

/// Smallest-three rotation in 32 bits. The rotation is normalised first; a rotation that
/// cannot be (zero length, not finite) goes as the identity.
uint32_t CompressQuaternion(const Quaternion& q);
/// Always a unit quaternion, whatever the bits.
Quaternion DecompressQuaternion(uint32_t bits);

/// A unit quaternion for q, or false when q is not finite or has no length.
bool NormalizeChecked(const Quaternion& q, Quaternion& out);

}  // namespace TransformCompression
}  // namespace brisko
