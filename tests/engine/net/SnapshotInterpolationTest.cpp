// Snapshot buffers and the playback timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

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
    EXPECT_NEAR(tl.bufferTime(), 0.105, 1e-9);  // one send interval and the margin
    EXPECT_DOUBLE_EQ(tl.time(), 5.0 - tl.bufferTime());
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
    EXPECT_DOUBLE_EQ(tl.time(), 100.0 - tl.bufferTime());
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

namespace {

// A sender walking at 6 units a second, stamping its snapshots on its own clock every
// send interval; the receiver, at 60 frames a second, gets them in order (one channel)
// after a delay of the case's making, and shows them through a timeline and a playback.
struct ArrivalCase {
    const char* name;
    double latency = 0.03;
    double jitter = 0;         // each batch up to this much later, at random
    double clockRate = 1;      // the sender's clock against the receiver's
    std::vector<int> missing;  // snapshots whose batch came without them
    double stallAt = -1, stallFor = 0;  // nothing arrives in this time, then all at once
    double maxDelay = 0;       // seconds the view may trail the sender, once settled
};

struct Outcome {
    double meanDelay = 0, worstDelay = 0, worstStep = 0;
    int snaps = 0, stillFrames = 0, backInTime = 0;
    double lowestScale = 1, highestScale = 1;
};

constexpr double kSpeed = 6;
constexpr double kInterval = 0.05;

Outcome Play(const ArrivalCase& c) {
    TimelineSettings s;
    s.sendInterval = kInterval;
    NetworkTimeline tl(s);
    SnapshotBuffer buffer;
    SnapshotPlayback playback;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> late(0, c.jitter);
    struct Sent { double arrives, stamp; int index; };
    std::vector<Sent> wire;
    double lastArrival = 0;
    for (int k = 0; k * kInterval < 12; ++k) {
        const double sentAt = k * kInterval;  // receiver's clock
        double arrives = sentAt + c.latency + (c.jitter > 0 ? late(rng) : 0);
        if (c.stallAt >= 0 && arrives >= c.stallAt && arrives < c.stallAt + c.stallFor) arrives = c.stallAt + c.stallFor;
        arrives = std::max(arrives, lastArrival);  // in order
        lastArrival = arrives;
        wire.push_back({arrives, 100 + sentAt * c.clockRate, k});
    }
    Outcome o;
    size_t next = 0;
    double lastTime = -1e9, lastX = 0, sum = 0;
    int counted = 0;
    bool shownOnce = false;
    for (int frame = 0; frame < 600; ++frame) {
        const double now = frame / 60.0;
        tl.Advance(1.0 / 60.0);
        for (; next < wire.size() && wire[next].arrives <= now; ++next) {
            const Sent& w = wire[next];
            if (std::find(c.missing.begin(), c.missing.end(), w.index) == c.missing.end()) {
                TransformSnapshot snap;
                snap.remoteTime = w.stamp;
                snap.position = {static_cast<float>(kSpeed * w.index * kInterval), 0, 0};
                buffer.Insert(snap);
            }
            tl.OnSnapshot(w.stamp);
        }
        if (tl.started() && tl.time() < lastTime - 1e-12) ++o.backInTime;
        lastTime = tl.time();
        TransformSnapshot shown, goal;
        if (!playback.Step(buffer, tl, shown, goal)) continue;
        const double x = shown.position.x;
        if (shownOnce && frame > 60) {
            const double step = std::fabs(x - lastX);
            o.worstStep = std::max(o.worstStep, step);
            if (step > 0.5) ++o.snaps;
            if (step < 1e-6) ++o.stillFrames;
            const double delay = now - x / kSpeed;
            sum += delay;
            ++counted;
            o.worstDelay = std::max(o.worstDelay, delay);
            o.lowestScale = std::min(o.lowestScale, tl.timescale());
            o.highestScale = std::max(o.highestScale, tl.timescale());
        }
        shownOnce = true;
        lastX = x;
    }
    o.meanDelay = counted ? sum / counted : 0;
    return o;
}

}  // namespace

// The buffer follows what the network does: as little behind as the send interval allows
// on a steady link, more with jitter; a late, missing or stalled batch neither freezes
// nor snaps the view; time never runs back and its speed changes stay small.
TEST(RemoteView, FollowsTheArrivalPattern) {
    auto make = [](const char* name, double maxDelay) {
        ArrivalCase c;
        c.name = name;
        c.maxDelay = maxDelay;
        return c;
    };
    std::vector<ArrivalCase> cases = {make("steady", 0.03 + kInterval + 0.025),
                                      make("jittered", 0.03 + kInterval + 0.04 + 0.04),
                                      make("a missing snapshot", 0.03 + kInterval + 0.025),
                                      make("burst after a stall", 0.3 + 0.03 + kInterval + 0.03),
                                      make("sender's clock fast", 0.03 + kInterval + 0.03),
                                      make("sender's clock slow", 0.03 + kInterval + 0.03)};
    cases[1].jitter = 0.04;
    cases[2].missing = {100, 140};
    cases[3].stallAt = 4.0;
    cases[3].stallFor = 0.3;
    cases[4].clockRate = 1.004;
    cases[5].clockRate = 0.996;
    for (const ArrivalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Play(c);
        EXPECT_EQ(o.backInTime, 0);
        EXPECT_EQ(o.snaps, 0) << "worst step " << o.worstStep;
        EXPECT_LE(o.worstDelay, c.maxDelay);
        EXPECT_GE(o.meanDelay, c.latency + kInterval * 0.5);  // never ahead of what can be known
        EXPECT_LE(o.stillFrames, 3);  // it keeps moving, through gaps too
        EXPECT_GE(o.lowestScale, 0.9);
        EXPECT_LE(o.highestScale, 1.1);
    }
    // More jitter, more buffer; a steady link keeps it near one send interval.
    const Outcome steady = Play(cases[0]), jittered = Play(cases[1]);
    EXPECT_LT(steady.meanDelay, 0.03 + kInterval + 0.015);
    EXPECT_GT(jittered.meanDelay, steady.meanDelay + 0.015);
}

// A long silence: the motion goes on for the extrapolation limit, then the character
// holds; when the news comes back it is blended in, not snapped to.
TEST(RemoteView, HoldsThroughALongGapAndBlendsBack) {
    TimelineSettings s;
    s.sendInterval = kInterval;
    NetworkTimeline tl(s);
    SnapshotBuffer buffer;
    SnapshotPlayback playback;
    auto send = [&](int k) {
        TransformSnapshot snap;
        snap.remoteTime = k * kInterval;
        snap.position = {static_cast<float>(kSpeed * k * kInterval), 0, 0};
        buffer.Insert(snap);
        tl.OnSnapshot(snap.remoteTime);
    };
    int k = 0;
    float lastX = 0, heldAt = -1;
    bool sawExtrapolation = false, sawHold = false;
    for (int frame = 0; frame < 240; ++frame) {
        const double now = frame / 60.0;
        tl.Advance(1.0 / 60.0);
        // Sends for the first second, nothing for 0.6 s, then again.
        while (k * kInterval <= now && (k * kInterval < 1.0 || k * kInterval >= 1.6)) send(k++);
        if (k * kInterval >= 1.0 && k * kInterval < 1.6 && now >= 1.6) k = 32;
        TransformSnapshot shown, goal;
        if (!playback.Step(buffer, tl, shown, goal)) continue;
        if (frame > 0) {
            EXPECT_LT(std::fabs(shown.position.x - lastX), 0.5f) << frame;
        }
        if (playback.mode() == SnapshotPlayback::Mode::Extrapolating) {
            sawExtrapolation = true;
            if (shown.position.x == lastX) {
                sawHold = true;
                heldAt = shown.position.x;
            }
        }
        lastX = shown.position.x;
    }
    EXPECT_TRUE(sawExtrapolation);
    EXPECT_TRUE(sawHold);
    // It held no further than the limit past the last pose before the silence.
    const float lastBefore = static_cast<float>(kSpeed * 19 * kInterval);
    EXPECT_LE(heldAt, lastBefore + kSpeed * playback.settings().extrapolationLimit + 0.01f);
    EXPECT_GT(heldAt, lastBefore);
    EXPECT_EQ(playback.mode(), SnapshotPlayback::Mode::Interpolating);
}

// A stop is told by the pose sent once more, unchanged: the view stops on it and does not
// run on. A jump of the object itself (a respawn) is shown at once.
TEST(RemoteView, StopsOnAStillPairAndJumpsWithTheObject) {
    TimelineSettings s;
    s.sendInterval = kInterval;
    NetworkTimeline tl(s);
    SnapshotBuffer buffer;
    SnapshotPlayback playback;
    auto pose = [&](int k, float x) {
        TransformSnapshot snap;
        snap.remoteTime = k * kInterval;
        snap.position = {x, 0, 0};
        buffer.Insert(snap);
        tl.OnSnapshot(snap.remoteTime);
    };
    TransformSnapshot shown, goal;
    int k = 0;
    for (int frame = 0; frame < 120; ++frame) {
        tl.Advance(1.0 / 60.0);
        if (frame % 3 == 0) {
            if (k <= 20) pose(k, static_cast<float>(k * 0.3));
            else if (k == 21) pose(k, 6.0f);  // the still pose, once
            ++k;
        }
        playback.Step(buffer, tl, shown, goal);
    }
    EXPECT_FLOAT_EQ(shown.position.x, 6.0f);
    EXPECT_EQ(playback.mode(), SnapshotPlayback::Mode::Holding);
    // Respawned far away: no slow slide across the course.
    for (int i = 0; i < 2; ++i, ++k) pose(k, 50.0f);
    for (int frame = 0; frame < 12; ++frame) {
        tl.Advance(1.0 / 60.0);
        playback.Step(buffer, tl, shown, goal);
    }
    EXPECT_FLOAT_EQ(shown.position.x, 50.0f);
}
