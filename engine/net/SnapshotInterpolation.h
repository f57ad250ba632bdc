// Snapshot interpolation: timestamped transform snapshots from a peer, kept in order of
// the sender's clock, played back a buffer time behind the newest one on a local timeline
// that speeds up a little when it falls behind and slows down when it runs ahead.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/core/Math.h"

namespace brisko {

struct TransformSnapshot {
    double remoteTime = 0;  // the sender's clock
    double localTime = 0;   // the receiver's clock when it arrived
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::one();

    /// Position and scale linear, rotation spherical; t is clamped to [0, 1].
    static TransformSnapshot Interpolate(const TransformSnapshot& from, const TransformSnapshot& to, double t);
};

class SnapshotBuffer {
public:
    explicit SnapshotBuffer(size_t limit = 64) : _limit(limit) {}

    /// Inserts in remote-time order. False (nothing kept) when the buffer is full, a
    /// snapshot with that remote time is there already, or a value is not finite.
    bool Insert(const TransformSnapshot& s);
    void Clear() {
        _items.clear();
        _head = 0;
    }
    bool empty() const { return size() == 0; }
    size_t size() const { return _items.size() - _head; }
    size_t limit() const { return _limit; }
    void SetLimit(size_t limit) { _limit = limit; }
    /// Oldest first.
    std::span<const TransformSnapshot> items() const { return std::span<const TransformSnapshot>(_items).subspan(_head); }

    /// The pair around remote time `time` and the fraction between them; before the first
    /// snapshot both are the first, after the last both are the last. Snapshots wholly
    /// behind the pair are dropped. False when empty.
    bool Sample(double time, TransformSnapshot& from, TransformSnapshot& to, double& t);

private:
    void DropFront(size_t n);

    size_t _limit;
    // One run of memory, kept between snapshots: the played ones are passed over from the
    // front and their room is taken back when the run is full, so a buffer that is sampled
    // every frame neither chases blocks nor allocates.
    std::vector<TransformSnapshot> _items;
    size_t _head = 0;
};

struct TimelineSettings {
    double sendInterval = 0.05;        // seconds between the sender's snapshots
    double bufferTimeMultiplier = 2;   // how many send intervals the playback stays behind
    double catchupSpeed = 0.02;        // timescale 1 + this while too far behind
    double slowdownSpeed = 0.04;       // timescale 1 - this while too far ahead
    double catchupThreshold = 1;       // send intervals behind before catching up
    double slowdownThreshold = 1;      // send intervals ahead before slowing down
    double snapThreshold = 10;         // buffer times off before jumping (after a stall)
    double driftSeconds = 1;           // seconds the drift is averaged over
};

/// The local playback clock on a peer's remote timeline.
class NetworkTimeline {
public:
    explicit NetworkTimeline(TimelineSettings settings = {}) : _settings(settings) {}

    const TimelineSettings& settings() const { return _settings; }
    double bufferTime() const { return _settings.sendInterval * _settings.bufferTimeMultiplier; }
    bool started() const { return _started; }
    double time() const { return _time; }
    double timescale() const { return _timescale; }
    double drift() const { return _drift; }

    /// A snapshot stamped remoteTime has arrived.
    void OnSnapshot(double remoteTime);
    void Advance(double dt);
    void Reset();

private:
    TimelineSettings _settings;
    bool _started = false;
    double _time = 0;
    double _timescale = 1;
    double _drift = 0;
};

/// Advances the timeline by dt and samples the buffer at it. False when the buffer is empty.
bool StepInterpolation(SnapshotBuffer& buffer, NetworkTimeline& timeline, double dt, TransformSnapshot& out);

}  // namespace brisko
