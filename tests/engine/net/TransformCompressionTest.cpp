// The transform codec: precision steps, differences, the variable-length integer at its
// boundaries, and the 32-bit rotation, including input that is not finite or not unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/net/NetworkTransformReliableFixed.h"
#include "engine/net/TransformCompression.h"

using namespace brisko;
namespace tc = brisko::TransformCompression;

namespace {

// The two ends of the step range stand for saturated values and for differences that wrap. kMin
// lies one further from zero than kMax, so it has no positive counterpart.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Gives the angle between two unit rotations as 2·acos(|dot|), from 0 to 180 degrees. The absolute
// value makes q and -q count as equal, and the cap at 1 keeps acos in its domain when rounding
// pushes the dot just above 1. Inputs must be unit length, since the dot also scales with length.
float Degrees(const Quaternion& a, const Quaternion& b) {
    const double d = std::min(1.0, std::fabs(static_cast<double>(Quaternion::Dot(a, b))));
    return static_cast<float>(2.0 * std::acos(d) * 180.0 / 3.14159265358979);
}

}  // namespace

// The 0.5 precision rows are exact in binary, so they are true ties: 0.25 / 0.5 = 0.5 goes to 0,
// while 0.75 / 0.5 = 1.5 and 1.25 / 0.5 = 2.5 both go to 2. The last four rows exceed 64 bits:
// 1e30 / 0.0001 is about 1e34 and must clamp, because converting such a value straight to int64_t
// is undefined. Saturation still counts as success.
TEST(TransformCodec, QuantizeRoundsHalvesToEvenAndSaturates) {
    struct Case {
        float value, precision;
        int64_t steps;
    } cases[] = {
        {0.004f, 0.01f, 0},  {0.001f, 0.01f, 0},  {0.01f, 0.01f, 1},    {-0.01f, 0.01f, -1},
        {1.2f, 0.01f, 120},  {0.25f, 0.5f, 0},    {0.75f, 0.5f, 2},     {1.25f, 0.5f, 2},
        {-0.25f, 0.5f, 0},   {-0.75f, 0.5f, -2},  {-1.25f, 0.5f, -2},   {123.456f, 1.0f, 123},
        {1e30f, 0.0001f, kMax}, {-1e30f, 0.0001f, kMin}, {3.4e38f, 0.01f, kMax}, {-3.4e38f, 1.0f, kMin},
    };
    for (const auto& c : cases) {
        // 42 is none of the expected results, so a call that returns true without writing its
        // output is caught.
        int64_t steps = 42;
        EXPECT_TRUE(tc::Quantize(c.value, c.precision, steps)) << c.value;
        EXPECT_EQ(steps, c.steps) << c.value << " / " << c.precision;
    }
    // Saturated steps still come back as finite numbers.
    EXPECT_TRUE(std::isfinite(tc::Dequantize(kMax, 1.0f)));
    EXPECT_FLOAT_EQ(tc::Dequantize(-250, 0.01f), -2.5f);
}

// Refusal covers the value and the precision alike, and a precision must be above zero. Saturation
// is only for finite values; an infinity is refused, not clamped.
TEST(TransformCodec, QuantizeRefusesWhatIsNotFinite) {
    const float bad[][2] = {{kNaN, 0.01f}, {kInf, 0.01f}, {-kInf, 0.01f},  // value
                            {1, 0},        {1, -0.01f},   {1, kNaN},       {1, kInf}};  // precision
    for (const auto& b : bad) {
        int64_t steps = 42;
        EXPECT_FALSE(tc::Quantize(b[0], b[1], steps)) << b[0] << " / " << b[1];
        EXPECT_EQ(steps, 42);
    }
    // Only y is bad here. x alone would quantize well, so an implementation that wrote each axis
    // as it went would leave x at 0 instead of 1.
    QuantizedVector q{1, 2, 3};
    EXPECT_FALSE(tc::Quantize(Vector3{0, kNaN, 0}, 0.01f, q));
    EXPECT_EQ(q, (QuantizedVector{1, 2, 3}));  // no axis written
}

// Non-negative d becomes 2d and negative d becomes -2d - 1, so small differences of either sign
// stay short in the variable-length form. The extremes fill the last two unsigned values, which
// shows the mapping loses nothing.
TEST(TransformCodec, ZigZagMapsSmallMagnitudesToSmallValues) {
    const std::pair<int64_t, uint64_t> cases[] = {
        {0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2, 4}, {kMax, ~uint64_t{0} - 1}, {kMin, ~uint64_t{0}}};
    for (auto [d, u] : cases) {
        EXPECT_EQ(tc::ZigZagEncode(d), u) << d;
        EXPECT_EQ(tc::ZigZagDecode(u), d) << u;
    }
}

// The first byte sets the length. Up to 240 it is the value itself; 241 to 248 add one byte, as in
// 2287 = 240 + 256·7 + 255; 249 adds two bytes counted from 2288; 250 to 255 add three to eight
// bytes holding the plain value, lowest byte first. Rows sit on both sides of most length changes,
// where an off-by-one would show.
TEST(TransformCodec, VarUIntBytesAtEveryBoundary) {
    struct Case {
        uint64_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0}},
        {240, {240}},
        {241, {241, 1}},
        {2287, {248, 255}},
        {2288, {249, 0, 0}},
        {67823, {249, 255, 255}},
        {67824, {250, 0xF0, 0x08, 0x01}},
        {(1ull << 24) - 1, {250, 0xFF, 0xFF, 0xFF}},
        {1ull << 24, {251, 0, 0, 0, 1}},
        {(1ull << 32) - 1, {251, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1ull << 32, {252, 0, 0, 0, 0, 1}},
        {1ull << 40, {253, 0, 0, 0, 0, 0, 1}},
        {1ull << 48, {254, 0, 0, 0, 0, 0, 0, 1}},
        {(1ull << 56) - 1, {254, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {1ull << 56, {255, 0, 0, 0, 0, 0, 0, 0, 1}},
        {~uint64_t{0}, {255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        NetWriter w;
        tc::WriteVarUInt(w, c.value);
        EXPECT_EQ(w.data(), c.bytes) << c.value;
        // The size is computed apart from the writing, so the two must agree at each boundary.
        EXPECT_EQ(tc::VarUIntSize(c.value), c.bytes.size()) << c.value;
        NetReader r(w.data());
        uint64_t back = 7;
        EXPECT_TRUE(tc::ReadVarUInt(r, back) && r.AtEnd()) << c.value;
        EXPECT_EQ(back, c.value);
        // Every shorter prefix is a read past the end.
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            // A cut read must fail, mark the reader as failed and leave the output at 7, even when
            // the first byte was readable.
            NetReader cut(std::span<const uint8_t>(c.bytes.data(), n));
            uint64_t v = 7;
            EXPECT_FALSE(tc::ReadVarUInt(cut, v)) << c.value << " cut to " << n;
            EXPECT_FALSE(cut.ok());
            EXPECT_EQ(v, 7u);
        }
    }
}

// Differences use wrapping 64-bit arithmetic. kMax - kMin wraps to -1, and adding -1 to kMin wraps
// back to kMax, so the receiver recovers the exact steps even for saturated positions.
TEST(TransformCodec, DifferencesWrapAndAlwaysRoundTrip) {
    const QuantizedVector values[] = {{0, 0, 0}, {1, -1, 120}, {kMax, kMin, 0}, {kMin, kMax, -1}};
    for (const auto& a : values)
        for (const auto& b : values) {
            const QuantizedVector d = tc::Subtract(a, b);
            EXPECT_EQ(tc::Add(b, d), a);
            NetWriter w;
            tc::WriteDelta(w, d);
            NetReader r(w.data());
            QuantizedVector back;
            ASSERT_TRUE(tc::ReadDelta(r, back) && r.AtEnd());
            EXPECT_EQ(back, d);
        }
    // A step of up to 120 either way costs one byte an axis.
    NetWriter w;
    // ZigZag turns 120 into 240 and -120 into 239, both within the one-byte range.
    tc::WriteDelta(w, {120, -120, 0});
    EXPECT_EQ(w.size(), 3u);
    // 121 becomes 242, which needs two bytes, so this delta takes 2 + 1 + 1 = 4. The writer still
    // holds the first three bytes.
    tc::WriteDelta(w, {121, 0, 0});
    EXPECT_EQ(w.size(), 3u + 4u);
}

TEST(TransformCodec, CompressedRotationRoundTrips) {
    const Quaternion rotations[] = {
        Quaternion::identity(),
        Quaternion::AngleAxis(90, {1, 0, 0}),
        Quaternion::AngleAxis(90, {0, 1, 0}),
        Quaternion::AngleAxis(-135, {0, 0, 1}),
        Quaternion::AngleAxis(180, {0, 1, 0}),
        Quaternion::Euler(10, 200, 33),
        Quaternion::Euler(-80, 45, 170),
        {0.5f, 0.5f, 0.5f, 0.5f},
        {0.1f, -0.2f, 0.3f, -0.9f},
    };
    for (const auto& q : rotations) {
        // The last row is not unit length, and Degrees needs unit inputs, so the comparison is
        // made against the normalized rotation.
        const Quaternion n = q.normalized();
        const Quaternion back = tc::DecompressQuaternion(tc::CompressQuaternion(n));
        EXPECT_LT(Degrees(n, back), 0.5f) << n.x << " " << n.y << " " << n.z << " " << n.w;
        EXPECT_NEAR(Quaternion::Dot(back, back), 1.0f, 1e-5f);
    }
}

// The top two bits hold the index of the component with the largest magnitude, x = 0 to w = 3, and
// the first one wins a tie. The decoder relies on this index to know which component to rebuild.
TEST(TransformCodec, CompressedRotationLargestComponentAndTies) {
    struct Case {
        Quaternion q;
        uint32_t index;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0},                 // four-way tie: x
        {{0, 0.70710678f, 0, 0.70710678f}, 1},         // y and w tie: y
        {{-0.5f, 0.5f, -0.5f, 0.5f}, 0},               // negative winner of a tie
        {{0.1f, 0.2f, 0.3f, 0.9f}, 3},
        {{0.1f, 0.2f, -0.3f, -0.9f}, 3},
        {{0, 0, -1, 0}, 2},
    };
    for (const auto& c : cases) {
        const Quaternion n = c.q.normalized();
        const uint32_t bits = tc::CompressQuaternion(n);
        EXPECT_EQ(bits >> 30, c.index) << n.x << " " << n.y << " " << n.z << " " << n.w;
        EXPECT_LT(Degrees(n, tc::DecompressQuaternion(bits)), 0.5f);
    }
    // A negative largest w goes with the others negated and comes back with w positive.
    const Quaternion q = Quaternion{0.1f, -0.2f, 0.3f, -0.9f}.normalized();
    const Quaternion back = tc::DecompressQuaternion(tc::CompressQuaternion(q));
    // The dropped component is rebuilt as positive. When it was negative, the other three must be
    // sent negated, giving -q, which is the same rotation.
    EXPECT_GT(back.w, 0);
    EXPECT_NEAR(back.x, -q.x, 0.003f);
    EXPECT_NEAR(back.y, -q.y, 0.003f);
    EXPECT_NEAR(back.z, -q.z, 0.003f);
}

TEST(TransformCodec, CompressedRotationOfBadInputStaysInItsBits) {
    // Not unit: packed as the rotation it stands for, no bits spilled into a neighbour.
    const Quaternion longOne{0.9f, 0.9f, 0.1f, 0.1f};
    const Quaternion back = tc::DecompressQuaternion(tc::CompressQuaternion(longOne));
    EXPECT_LT(Degrees(longOne.normalized(), back), 0.5f);
    EXPECT_EQ(tc::CompressQuaternion(Quaternion{0, 0, 0, 5}), tc::CompressQuaternion(Quaternion::identity()));
    // 1e30 squared overflows a float, so the length has to be found in a way that survives it. At
    // the other end, 1e-30 counts as no length below.
    EXPECT_EQ(tc::CompressQuaternion(Quaternion{1e30f, 0, 0, 1e30f}),
              tc::CompressQuaternion(Quaternion{0.70710678f, 0, 0, 0.70710678f}));
    // Not finite, or no length: the identity.
    const Quaternion bad[] = {{kNaN, 0, 0, 1}, {0, kInf, 0, 1}, {0, 0, 0, 0}, {1e-30f, 0, 0, 0}};
    for (const auto& q : bad) EXPECT_EQ(tc::CompressQuaternion(q), tc::CompressQuaternion(Quaternion::identity()));
    // Any 32 bits decode to a finite unit rotation (three crafted values may square past 1).
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 65521) {
        // The 64-bit counter lets the loop step past 0xFFFFFFFF and end; a 32-bit one would wrap
        // and run forever. The odd step varies the low bits as well as the high ones.
        const Quaternion d = tc::DecompressQuaternion(static_cast<uint32_t>(bits));
        ASSERT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && std::isfinite(d.w)) << bits;
        ASSERT_NEAR(Quaternion::Dot(d, d), 1.0f, 1e-5f) << bits;
    }
    for (uint32_t index = 0; index < 4; ++index) {
        // All 30 value bits are set, for each choice of the rebuilt component.
        const Quaternion d = tc::DecompressQuaternion(index << 30 | 0x3FFFFFFFu);
        EXPECT_NEAR(Quaternion::Dot(d, d), 1.0f, 1e-5f);
    }
}

// Positions are compared by their rounded steps, not their raw distance: 0.001 and 0.004 both
// round to step 0, whereas -0.006 rounds to step -1 and counts as a change.
TEST(TransformCodec, ChangeThresholds) {
    using T = NetworkTransformReliableFixed;
    EXPECT_FALSE(T::QuantizedChanged({0.001f, 0, 0}, {0.004f, 0, 0}, 0.01f));
    EXPECT_TRUE(T::QuantizedChanged({0, 0, 0}, {0.01f, 0, 0}, 0.01f));
    EXPECT_TRUE(T::QuantizedChanged({0, 0, 0}, {0, 0, -0.006f}, 0.01f));
    EXPECT_FALSE(T::QuantizedChanged({kNaN, 0, 0}, {0, 0, 0}, 0.01f));  // never sent, so no change
    const Quaternion a = Quaternion::identity();
    // The cosine barely moves for tiny angles: 1 - dot is about 4e-7 at 0.1 degrees and 1.5e-6 at
    // 0.2, close to float resolution. That is also why the next check allows 0.02 degrees.
    EXPECT_EQ(T::AngleBetween(a, Quaternion::AngleAxis(0.1f, {0, 1, 0})), 0.0f);  // under the cut-off
    EXPECT_NEAR(T::AngleBetween(a, Quaternion::AngleAxis(0.2f, {0, 1, 0})), 0.2f, 0.02f);
    EXPECT_NEAR(T::AngleBetween(a, Quaternion::AngleAxis(90, {1, 0, 0})), 90.0f, 0.01f);
    // q and -q are the same rotation.
    const Quaternion q = Quaternion::AngleAxis(30, {0, 0, 1});
    EXPECT_EQ(T::AngleBetween(q, {-q.x, -q.y, -q.z, -q.w}), 0.0f);
}

// Correction applies when the buffer holds exactly one snapshot and the new remote time is at
// least tolerance × interval later, here 10 + 2·0.1 = 10.2. The limit itself counts, though in
// doubles 10.2 - 10 comes out just under 0.2.
TEST(TransformCodec, HistoryCorrectionAfterAPause) {
    using T = NetworkTransformReliableFixed;
    SnapshotBuffer buffer(64);
    TransformSnapshot old;
    old.remoteTime = 10.0;
    old.position = {1, 0, 0};
    ASSERT_TRUE(buffer.Insert(old));
    // Send interval 0.1, multiplier 1, tolerance 2.
    EXPECT_TRUE(T::NeedsCorrection(buffer, 10.2, 0.1, 2));
    EXPECT_TRUE(T::NeedsCorrection(buffer, 11.0, 0.1, 2));
    EXPECT_FALSE(T::NeedsCorrection(buffer, 10.15, 0.1, 2));
    EXPECT_FALSE(T::NeedsCorrection(SnapshotBuffer{}, 11.0, 0.1, 2));  // nothing to correct
    TransformSnapshot second = old;
    second.remoteTime = 10.05;
    ASSERT_TRUE(buffer.Insert(second));
    EXPECT_FALSE(T::NeedsCorrection(buffer, 11.0, 0.1, 2));  // still moving

    const Quaternion shown = Quaternion::AngleAxis(45, {0, 1, 0});
    // Replaces the stale entry with what is on screen, stamped one send interval before the new
    // times: 11.0 - 0.1 and 20.0 - 0.1. Interpolation towards the snapshot at 11.0 then takes one
    // interval, rather than creeping across the whole second since 10.0.
    T::RewriteHistory(buffer, 11.0, 20.0, 0.1, {3, 4, 5}, shown, {1, 1, 1});
    ASSERT_EQ(buffer.size(), 1u);
    const TransformSnapshot& s = buffer.items().front();
    EXPECT_DOUBLE_EQ(s.remoteTime, 10.9);
    EXPECT_DOUBLE_EQ(s.localTime, 19.9);
    EXPECT_EQ(s.position, (Vector3{3, 4, 5}));
    EXPECT_EQ(s.rotation, shown);
    // A buffer with no room keeps nothing.
    SnapshotBuffer none(0);
    T::RewriteHistory(none, 11.0, 20.0, 0.1, {}, shown, {1, 1, 1});
    EXPECT_TRUE(none.empty());
}
