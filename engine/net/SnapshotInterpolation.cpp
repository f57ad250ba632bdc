/*
 * Keeps transform poses in order of the sender's clock and plays them back on a local clock that
 * trails it. An arrival has to go to both halves, Insert for the pose and OnSnapshot for the
 * clock, since neither calls the other. StepInterpolation joins them: it moves the clock, picks
 * the pair around it and blends. Sampling consumes the buffer, so playback cannot return to a time
 * before the last pair.
 */
#include "engine/net/SnapshotInterpolation.h"

#include <algorithm>
#include <cmath>

namespace brisko {

namespace {
bool Finite(const TransformSnapshot& s) {
    return std::isfinite(s.remoteTime) && std::isfinite(s.localTime) && std::isfinite(s.position.x) &&
           std::isfinite(s.position.y) && std::isfinite(s.position.z) && s.rotation.IsFinite() &&
           std::isfinite(s.scale.x) && std::isfinite(s.scale.y) && std::isfinite(s.scale.z);
}
}  // namespace

TransformSnapshot TransformSnapshot::Interpolate(const TransformSnapshot& from, const TransformSnapshot& to, double t) {
    const float f = static_cast<float>(std::clamp(t, 0.0, 1.0));
    TransformSnapshot out;
    out.remoteTime = from.remoteTime + (to.remoteTime - from.remoteTime) * f;
    out.localTime = from.localTime + (to.localTime - from.localTime) * f;
    out.position = Vector3::LerpUnclamped(from.position, to.position, f);
    out.rotation = Quaternion::Slerp(from.rotation, to.rotation, f);
    out.scale = Vector3::LerpUnclamped(from.scale, to.scale, f);
    return out;
}

bool SnapshotBuffer::Insert(const TransformSnapshot& s) {
    // When full, the new snapshot is refused and the older ones stay; those already passed over do
    // not count towards the limit.
    if (size() >= _limit || !Finite(s)) return false;
    const auto live = items();
    auto it = std::lower_bound(live.begin(), live.end(), s.remoteTime,
                               [](const TransformSnapshot& a, double t) { return a.remoteTime < t; });
    if (it != live.end() && it->remoteTime == s.remoteTime) return false;
    size_t at = _head + static_cast<size_t>(it - live.begin());
    // Erasing the played snapshots keeps the capacity, so the insert below need not reallocate.
    // The rest moves down by _head and the index must follow: with _head 5, slot 12 becomes 7.
    if (_head > 0 && _items.size() == _items.capacity()) {
        _items.erase(_items.begin(), _items.begin() + static_cast<long>(_head));
        at -= _head;
        _head = 0;
    }
    _items.insert(_items.begin() + static_cast<long>(at), s);
    return true;
}

void SnapshotBuffer::DropFront(size_t n) {
    _head += n;
    if (_head >= _items.size()) Clear();
}

bool SnapshotBuffer::Sample(double time, TransformSnapshot& from, TransformSnapshot& to, double& t) {
    if (empty()) return false;
    const auto live = items();
    if (time <= live.front().remoteTime) {
        from = to = live.front();
        t = 0;
        return true;
    }
    if (time >= live.back().remoteTime) {
        // Held at the newest; older ones are no longer needed.
        from = to = live.back();
        // One snapshot stays, so the pose can be held and the next arrival has something to blend
        // from.
        DropFront(live.size() - 1);
        t = 1;
        return true;
    }
    // The first snapshot after `time`; the one before it starts the pair.
    auto next = std::upper_bound(live.begin(), live.end(), time,
                                 [](double v, const TransformSnapshot& a) { return v < a.remoteTime; });
    const size_t toIndex = static_cast<size_t>(next - live.begin());
    from = live[toIndex - 1];
    to = live[toIndex];
    DropFront(toIndex - 1);
    // Positive for stored snapshots, because Insert refuses equal remote times.
    const double span = to.remoteTime - from.remoteTime;
    t = span > 0 ? (time - from.remoteTime) / span : 1.0;
    return true;
}

void NetworkTimeline::OnSnapshot(double remoteTime) {
    if (!std::isfinite(remoteTime)) return;
    const double target = remoteTime - bufferTime();
    if (!_started) {
        _started = true;
        _time = target;
        _drift = 0;
        _timescale = 1;
        return;
    }
    const double drift = target - _time;
    // With the default settings the buffer time is 0.1 s, so a drift beyond 1 s jumps.
    if (std::fabs(drift) > _settings.snapThreshold * bufferTime()) {
        // Far off (a stall, a clock jump): start again from here.
        _time = target;
        _drift = 0;
        _timescale = 1;
        return;
    }
    // Weight of a moving average: by default 1 / 0.05 = 20 samples give 2 / 21, about 0.095, so
    // one late arrival barely counts.
    const double samples = std::max(1.0, _settings.driftSeconds / std::max(_settings.sendInterval, 1e-6));
    const double alpha = 2.0 / (samples + 1.0);
    _drift += alpha * (drift - _drift);
    // Positive drift means playback is behind. By default, an average above 0.05 s plays at 1.02,
    // one below -0.05 s at 0.96.
    if (_drift > _settings.catchupThreshold * _settings.sendInterval) _timescale = 1 + _settings.catchupSpeed;
    else if (_drift < -_settings.slowdownThreshold * _settings.sendInterval) _timescale = 1 - _settings.slowdownSpeed;
    else _timescale = 1;
}

void NetworkTimeline::Advance(double dt) {
    if (_started && std::isfinite(dt) && dt > 0) _time += dt * _timescale;
}

void NetworkTimeline::Reset() {
    _started = false;
    _time = 0;
    _timescale = 1;
    _drift = 0;
}

bool StepInterpolation(SnapshotBuffer& buffer, NetworkTimeline& timeline, double dt, TransformSnapshot& out) {
    // The clock moves even when the buffer is empty; out is then left untouched.
    timeline.Advance(dt);
    TransformSnapshot from, to;
    double t;
    if (!buffer.Sample(timeline.time(), from, to, t)) return false;
    out = TransformSnapshot::Interpolate(from, to, t);
    return true;
}

}  // namespace brisko
