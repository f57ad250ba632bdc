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
    double sendInterval = 0.05;       // seconds between the sender's snapshots
    double bufferTimeMultiplier = 1;  // send intervals always kept in hand
    double jitterMultiplier = 1;      // measured jitters kept in hand on top
    double bufferMargin = 0.005;      // seconds on top of both (a frame's timing)
    double maxBufferTime = 1.0;       // the buffer never grows past this
    double jitterQuantile = 0.95;     // the share of batches the buffer is sized for
    double jitterStep = 0.002;        // seconds the jitter estimate moves per late batch
    double floorRise = 0.002;         // seconds a second the latency floor may rise (drift)
    double correctionTime = 1.0;      // an offset is worked off by speed over about this
    double maxSpeedChange = 0.1;      // the timescale stays within 1 +- this
    double snapThreshold = 1.0;       // seconds behind before jumping ahead (never back)
};

/// The local playback clock on a peer's remote timeline. It plays a buffer time behind
/// the earliest the peer's batches have come (the latency floor), where the buffer is one
/// send interval plus the jitter it measures above that floor; it changes speed smoothly
/// to follow a changing buffer or clock drift and only ever jumps forward (after a long
/// stall), never back.
class NetworkTimeline {
public:
    explicit NetworkTimeline(TimelineSettings settings = {}) : _settings(settings) {}

    const TimelineSettings& settings() const { return _settings; }
    double bufferTime() const;
    bool started() const { return _started; }
    double time() const { return _time; }
    double timescale() const { return _timescale; }
    /// Seconds the playback is behind where it should be (negative: ahead).
    double drift() const { return _drift; }
    /// Seconds the peer's batches come late above the floor, as measured (a high quantile).
    double jitter() const { return _jitter; }

    /// A batch stamped remoteTime has arrived.
    void OnSnapshot(double remoteTime);
    void Advance(double dt);
    void Reset();

private:
    double Target() const { return _local - _floor - bufferTime(); }
    void Retarget();

    TimelineSettings _settings;
    bool _started = false;
    double _local = 0;  // the receiver's clock, as advanced
    double _floor = 0;  // the least arrival offset (local - remote), rising slowly
    double _jitter = 0;
    double _lastArrival = 0;
    double _time = 0;
    double _timescale = 1;
    double _drift = 0;
};

struct PlaybackSettings {
    double extrapolationLimit = 0.25;  // seconds past the newest news a motion goes on
    double blendTime = 0.1;            // a correction is worked off with this time constant
    float maxCorrectionSpeed = 12;     // units a second a correction moves the view at most
    float teleportDistance = 4;        // a correction longer than this is shown at once
};

/// One object's view of its snapshots on a timeline: interpolated between snapshots;
/// past the newest one, a motion still under way goes on for a short time (a late or lost
/// batch), then holds; what data shows afterwards is blended in, so the view never jumps
/// (unless the object itself jumped further than a correction goes).
class SnapshotPlayback {
public:
    enum class Mode { Interpolating, Holding, Extrapolating };
    explicit SnapshotPlayback(PlaybackSettings settings = {}) : _settings(settings) {}

    /// Samples the buffer at the timeline's time: the pose to show and the snapshot it goes
    /// towards (for parts shown without interpolation). False when the buffer is empty.
    bool Step(SnapshotBuffer& buffer, const NetworkTimeline& timeline, TransformSnapshot& shown,
              TransformSnapshot& endGoal);
    void Reset();
    Mode mode() const { return _mode; }
    const PlaybackSettings& settings() const { return _settings; }

private:
    PlaybackSettings _settings;
    bool _has = false;
    Mode _mode = Mode::Holding;
    double _lastTime = 0;
    TransformSnapshot _shown;
    Vector3 _shownVelocity;  // how the view moved in the last step
    Vector3 _velocity;
    double _velocityAt = -1;  // remote time of the snapshot the velocity leads to
    bool _hasVelocity = false;
    Vector3 _positionError;
    Quaternion _rotationError = Quaternion::identity();
};

/// Advances the timeline by dt and samples the buffer at it. False when the buffer is empty.
bool StepInterpolation(SnapshotBuffer& buffer, NetworkTimeline& timeline, double dt, TransformSnapshot& out);

}  // namespace brisko
