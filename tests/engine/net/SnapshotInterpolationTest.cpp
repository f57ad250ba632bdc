// Snapshot buffers and the playback timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/net/SnapshotInterpolation.h"

using namespace brisko;

namespace {
TransformSnapshot At(double remote, float x) {
    TransformSnapshot s;
    s.remoteTime = remote;
    s.position = {x, 0, 0};
    s.rotation = Quaternion::Euler(0, x * 10, 0);
    return s;
}
}  // namespace

TEST(SnapshotBuffer, KeepsOrderAndRefusesDuplicatesOverflowAndNonFinite) {
    SnapshotBuffer b(3);
    EXPECT_TRUE(b.Insert(At(0.2, 2)));
    EXPECT_TRUE(b.Insert(At(0.0, 0)));
    EXPECT_FALSE(b.Insert(At(0.2, 9)));  // same remote time
    EXPECT_FALSE(b.Insert(At(std::numeric_limits<double>::quiet_NaN(), 1)));
    EXPECT_FALSE(b.Insert(At(0.3, std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(b.Insert(At(0.1, 1)));
    EXPECT_FALSE(b.Insert(At(0.4, 4)));  // full
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b.items()[0].remoteTime, 0.0);
    EXPECT_EQ(b.items()[1].remoteTime, 0.1);
    EXPECT_EQ(b.items()[2].position.x, 2.0f);
}

TEST(SnapshotBuffer, SamplesThePairAroundATimeAndHoldsAtTheEnds) {
    SnapshotBuffer b;
    for (int i = 0; i < 4; ++i) b.Insert(At(i * 0.1, static_cast<float>(i)));
    TransformSnapshot from, to, out;
    double t;
    ASSERT_TRUE(b.Sample(-1, from, to, t));
    EXPECT_EQ(from.position.x, 0.0f);
    EXPECT_EQ(to.position.x, 0.0f);
    ASSERT_TRUE(b.Sample(0.15, from, to, t));
    EXPECT_EQ(from.position.x, 1.0f);
    EXPECT_EQ(to.position.x, 2.0f);
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_EQ(b.size(), 3u);  // the snapshot wholly behind is gone
    out = TransformSnapshot::Interpolate(from, to, t);
    EXPECT_NEAR(out.position.x, 1.5f, 1e-6);
    EXPECT_NEAR(Quaternion::Angle(out.rotation, Quaternion::Euler(0, 15, 0)), 0.0f, 0.05f);
    ASSERT_TRUE(b.Sample(5, from, to, t));
    EXPECT_EQ(from.position.x, 3.0f);
    EXPECT_EQ(to.position.x, 3.0f);
    EXPECT_EQ(b.size(), 1u);
    SnapshotBuffer empty;
    EXPECT_FALSE(empty.Sample(0, from, to, t));
}

// A buffer sampled frame after frame for a long time, with snapshots coming late and out
// of order: what it holds stays in order and the pair is always the one around the time.
TEST(SnapshotBuffer, StaysInOrderThroughALongRunOfLateArrivals) {
    SnapshotBuffer b(8);
    TransformSnapshot from, to;
    double t;
    for (int beat = 0; beat < 400; ++beat) {
        // Pairs arrive swapped: beat 2k+1 before beat 2k.
        const int sent = beat % 2 == 0 ? beat + 1 : beat - 1;
        ASSERT_TRUE(b.Insert(At(sent * 0.05, static_cast<float>(sent)))) << "beat " << beat;
        const double time = (beat - 3) * 0.05 + 0.02;  // a few beats behind the newest
        if (time < 0) continue;
        ASSERT_TRUE(b.Sample(time, from, to, t));
        EXPECT_LE(from.remoteTime, time);
        EXPECT_GE(to.remoteTime, time);
        EXPECT_LT(to.remoteTime - from.remoteTime, 0.05 + 1e-9);
        const auto live = b.items();
        for (size_t i = 1; i < live.size(); ++i) ASSERT_LT(live[i - 1].remoteTime, live[i].remoteTime);
    }
    EXPECT_LE(b.size(), 6u);
}

TEST(NetworkTimeline, StartsABufferTimeBehindAndCorrectsItsSpeed) {
    TimelineSettings s;
    s.sendInterval = 0.1;
    NetworkTimeline tl(s);
    tl.OnSnapshot(5.0);
    EXPECT_DOUBLE_EQ(tl.time(), 5.0 - 0.2);
    EXPECT_EQ(tl.timescale(), 1.0);
    // Snapshots keep arriving while the local clock stands still: it is behind.
    for (int i = 1; i <= 20; ++i) tl.OnSnapshot(5.0 + i * 0.1);
    EXPECT_GT(tl.timescale(), 1.0);
    // Far ahead of what arrives: slow down.
    NetworkTimeline ahead(s);
    ahead.OnSnapshot(1.0);
    ahead.Advance(0.5);
    for (int i = 1; i <= 20; ++i) ahead.OnSnapshot(1.0 + i * 0.01);
    EXPECT_LT(ahead.timescale(), 1.0);
    // A stall of many seconds: jump instead of crawling.
    tl.OnSnapshot(100.0);
    EXPECT_DOUBLE_EQ(tl.time(), 100.0 - 0.2);
    EXPECT_EQ(tl.timescale(), 1.0);
}

// A sender at 20 Hz moving at 1 unit per second, a receiver at 60 Hz with a steady delay:
// playback runs smoothly and a buffer time behind.
TEST(NetworkTimeline, PlaybackIsSmoothAndABufferTimeBehind) {
    TimelineSettings s;
    s.sendInterval = 0.05;
    NetworkTimeline tl(s);
    SnapshotBuffer buffer;
    const double delay = 0.03;
    double nextSend = 0;
    float lastX = -1;
    int moves = 0;
    for (int frame = 0; frame < 600; ++frame) {
        const double now = frame / 60.0;
        while (nextSend + delay <= now) {
            TransformSnapshot snap = At(nextSend, static_cast<float>(nextSend));
            snap.localTime = now;
            ASSERT_TRUE(buffer.Insert(snap));
            tl.OnSnapshot(nextSend);
            nextSend += s.sendInterval;
        }
        TransformSnapshot out;
        if (!StepInterpolation(buffer, tl, 1.0 / 60.0, out)) continue;
        EXPECT_GE(out.position.x, lastX - 1e-5f) << frame;  // never backwards
        if (out.position.x > lastX + 1e-6f) ++moves;
        lastX = out.position.x;
        if (frame > 120) {
            const double shown = now - delay - tl.bufferTime();
            EXPECT_NEAR(out.position.x, shown, 0.06) << frame;
        }
    }
    EXPECT_GT(moves, 500);  // it moves on nearly every frame, not in 20 Hz steps
    EXPECT_LT(buffer.size(), 8u);
}
