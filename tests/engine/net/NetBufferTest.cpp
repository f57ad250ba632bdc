// Message writing and reading: round trips, and every way a peer's bytes can be wrong.
#include <gtest/gtest.h>

#include <limits>

#include "engine/net/NetBuffer.h"

using namespace brisko;

TEST(NetBuffer, RoundTripOfEveryKind) {
    // Values are read back in the order they were written. Many sit at an edge of their type, such
    // as the lowest 64-bit integer and the highest unsigned one, where a lost bit or sign would
    // show.
    NetWriter w;
    w.WriteU8(200);
    w.WriteBool(true);
    w.WriteU16(65000);
    w.WriteU32(0xdeadbeef);
    w.WriteI32(-5);
    w.WriteI64(std::numeric_limits<int64_t>::min());
    w.WriteFloat(-1.5f);
    w.WriteDouble(1e300);
    w.WriteVarUInt(std::numeric_limits<uint64_t>::max());
    w.WriteVarInt(-1);
    w.WriteString("Привет");
    w.WriteVector3({1, 2, 3});
    w.WriteQuaternion({0, 0.5f, 0, 0.75f});
    // Packs several values one after another. The plain literal is read back as a std::string, and
    // -70000 does not fit in 16 bits.
    NetWriteAll(w, std::vector<std::string>{"a", "bc"}, "lit", -70000);

    NetReader r(w.data());
    uint8_t u8; bool b; uint16_t u16; uint32_t u32; int32_t i32; int64_t i64; float f; double d;
    uint64_t vu; int64_t vi; std::string s; Vector3 v; Quaternion q;
    // The chain stops at the first read that fails, so none of the values is compared unless all
    // of them were read.
    ASSERT_TRUE(r.ReadU8(u8) && r.ReadBool(b) && r.ReadU16(u16) && r.ReadU32(u32) && r.ReadI32(i32) &&
                r.ReadI64(i64) && r.ReadFloat(f) && r.ReadDouble(d) && r.ReadVarUInt(vu) && r.ReadVarInt(vi) &&
                r.ReadString(s) && r.ReadVector3(v) && r.ReadQuaternion(q));
    EXPECT_EQ(u8, 200); EXPECT_TRUE(b); EXPECT_EQ(u16, 65000); EXPECT_EQ(u32, 0xdeadbeefu); EXPECT_EQ(i32, -5);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min()); EXPECT_EQ(f, -1.5f); EXPECT_EQ(d, 1e300);
    EXPECT_EQ(vu, std::numeric_limits<uint64_t>::max()); EXPECT_EQ(vi, -1); EXPECT_EQ(s, "Привет");
    EXPECT_EQ(v.z, 3.0f); EXPECT_EQ(q.w, 0.75f);
    std::tuple<std::vector<std::string>, std::string, int> rest;
    ASSERT_TRUE(NetReadTuple(r, rest));
    EXPECT_EQ(std::get<0>(rest), (std::vector<std::string>{"a", "bc"}));
    EXPECT_EQ(std::get<1>(rest), "lit");
    EXPECT_EQ(std::get<2>(rest), -70000);
    // Nothing may be left over, which shows that the reads used up exactly what the writes
    // produced.
    EXPECT_TRUE(r.AtEnd());
}

TEST(NetBuffer, SmallVarIntsTakeOneByte) {
    // Small negative numbers are as short as positive ones because the sign is folded into the
    // lowest bit: 63 becomes 126 and -64 becomes 127, the largest value seven bits can hold.
    for (int64_t v : {0, 1, -1, 63, -64}) {
        NetWriter w;
        w.WriteVarInt(v);
        EXPECT_EQ(w.size(), 1u) << v;
    }
    NetWriter w;
    // 64 becomes 128, which needs an eighth bit and so a second byte.
    w.WriteVarInt(64);
    EXPECT_EQ(w.size(), 2u);
}

TEST(NetBuffer, EveryTruncationFailsCleanly) {
    NetWriter w;
    w.WriteU32(7);
    w.WriteString("abcdef");
    w.WriteVector3({1, 2, 3});
    // Cuts the message at every length short of the whole. Whichever field the cut falls in, the
    // chain of reads must fail.
    for (size_t n = 0; n < w.size(); ++n) {
        std::span<const uint8_t> cut(w.data().data(), n);
        NetReader r(cut);
        uint32_t u = 99;
        std::string s = "keep";
        Vector3 v{9, 9, 9};
        const bool all = r.ReadU32(u) && r.ReadString(s) && r.ReadVector3(v);
        EXPECT_FALSE(all) << n;
        EXPECT_FALSE(r.ok()) << n;
        // Only v is checked, since it comes last and no cut leaves it whole. With a late cut, u
        // and s have already been read properly.
        EXPECT_EQ(v.x, 9.0f) << n;  // a failed read leaves its target alone
        uint8_t more;
        EXPECT_FALSE(r.ReadU8(more));  // the failure sticks
    }
}

TEST(NetBuffer, BadLengthsAndValuesFail) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool(NetReader&)> read;
    };
    // A variable-length integer carries seven bits in each byte, with the top bit saying that more
    // follow. Nine bytes hold 63 bits, so the tenth may add only one more and must be 0 or 1. The
    // huge length has all 64 bits set, so a check that added it to the read position could wrap
    // round and let it pass.
    std::vector<Case> cases = {
        {"string longer than the data", {5, 'a', 'b'}, [](NetReader& r) { std::string s; return r.ReadString(s); }},
        {"string over its limit", {5, 'a', 'b', 'c', 'd', 'e'},
         [](NetReader& r) { std::string s; return r.ReadString(s, 4); }},
        {"huge length", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01},
         [](NetReader& r) { std::string s; return r.ReadString(s); }},
        {"var int of eleven bytes", std::vector<uint8_t>(11, 0x80), [](NetReader& r) { uint64_t v; return r.ReadVarUInt(v); }},
        {"tenth byte over the top bit", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
         [](NetReader& r) { uint64_t v; return r.ReadVarUInt(v); }},
        {"bool other than 0 or 1", {2}, [](NetReader& r) { bool b; return r.ReadBool(b); }},
        {"vector count over the data", {100, 1, 2}, [](NetReader& r) {
             // The count says 100 with only two bytes behind it, so it has to be refused as more
             // than the data can hold.
             std::vector<int> v;
             return NetCodec<std::vector<int>>::Read(r, v);
         }},
        {"int out of its type's range", {0x80, 0xf1, 0x04}, [](NetReader& r) {  // 40000
             // The low seven bits of the bytes give 0 + 113*128 + 4*16384 = 80000. With the sign
             // bit folded out that is 40000, above the 32767 an int16_t can hold, and it must fail
             // and not be cut down to fit.
             int16_t v;
             return NetCodec<int16_t>::Read(r, v);
         }},
    };
    for (auto& c : cases) {
        NetReader r(c.bytes);
        EXPECT_FALSE(c.read(r)) << c.name;
        EXPECT_FALSE(r.ok()) << c.name;
    }
}

TEST(NetBuffer, NonFiniteAndHugeFloatsAreRejectable) {
    // 3e9 is a proper finite number, yet it is refused as well, so the check limits the size and
    // does not just look for NaN and infinity.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f}) {
        NetWriter w;
        w.WriteFloat(bad);
        NetReader r(w.data());
        float f = 1;
        EXPECT_FALSE(r.ReadFiniteFloat(f)) << bad;
        EXPECT_EQ(f, 1.0f);
        // One bad component is enough to reject the whole vector.
        EXPECT_FALSE(IsSane(Vector3{0, bad, 0}));
    }
    NetWriter w;
    w.WriteFloat(-12.5f);
    NetReader r(w.data());
    float f;
    EXPECT_TRUE(r.ReadFiniteFloat(f));
    EXPECT_EQ(f, -12.5f);
}

// A frame buffer that was given back comes out again, empty with its room; the store
// keeps nothing too big and stops at its bounds.
TEST(FrameBuffers, GivenBuffersAreTakenAgainWithinBounds) {
    while (FrameBuffers::Kept() > 0) FrameBuffers::Take(0);
    // The size asked for is room and not length: the buffer comes back empty, with capacity for at
    // least 5000 bytes.
    std::vector<uint8_t> a = FrameBuffers::Take(5000);
    EXPECT_TRUE(a.empty());
    EXPECT_GE(a.capacity(), 5000u);
    a.assign(4000, 7);
    // Moving a vector hands its storage on, so this address shows later whether the same memory
    // came back. It is only compared, not read through.
    const uint8_t* room = a.data();
    FrameBuffers::Give(std::move(a));
    EXPECT_EQ(FrameBuffers::Kept(), 1u);
    std::vector<uint8_t> b = FrameBuffers::Take(100);
    EXPECT_EQ(b.data(), room) << "the same room, not a new one";
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(FrameBuffers::Kept(), 0u);

    // One byte over the limit is already too much.
    FrameBuffers::Give(std::vector<uint8_t>(FrameBuffers::kMaxBufferBytes + 1));
    FrameBuffers::Give(std::vector<uint8_t>());
    EXPECT_EQ(FrameBuffers::Kept(), 0u) << "too big, or no room at all: not kept";
    for (size_t i = 0; i < FrameBuffers::kMaxKept + 10; ++i) FrameBuffers::Give(std::vector<uint8_t>(64));
    EXPECT_EQ(FrameBuffers::Kept(), FrameBuffers::kMaxKept);
    // Takes ten times more than the store can hold, so the last calls find it empty and must still
    // work.
    for (size_t i = 0; i < FrameBuffers::kMaxKept + 10; ++i) FrameBuffers::Take(0);
    EXPECT_EQ(FrameBuffers::Kept(), 0u);
    // Buffers of the largest size reach the limit on total bytes before the limit on their number,
    // so the count kept is the one divided by the other.
    for (size_t i = 0; i < 100; ++i) FrameBuffers::Give(std::vector<uint8_t>(FrameBuffers::kMaxBufferBytes));
    EXPECT_EQ(FrameBuffers::Kept(), FrameBuffers::kMaxKeptBytes / FrameBuffers::kMaxBufferBytes) << "bounded in bytes too";
    while (FrameBuffers::Kept() > 0) FrameBuffers::Take(0);
}
