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

double NetworkTimeline::bufferTime() const {
    const double least = _settings.sendInterval * _settings.bufferTimeMultiplier;
    const double wanted = least + _settings.jitterMultiplier * _jitter + _settings.bufferMargin;
    return std::clamp(wanted, std::min(least, _settings.maxBufferTime), _settings.maxBufferTime);
}

void NetworkTimeline::OnSnapshot(double remoteTime) {
    if (!std::isfinite(remoteTime)) return;
    const double offset = _local - remoteTime;
    if (!_started) {
        _started = true;
        _floor = offset;
        _jitter = 0;
        _lastArrival = _local;
        _time = Target();
        _drift = 0;
        _timescale = 1;
        return;
    }
    // The floor is the earliest a batch has come; it may rise slowly, so a sender whose
    // clock runs slow (or a route that got longer) is followed.
    _floor = std::min(_floor + _settings.floorRise * std::max(0.0, _local - _lastArrival), offset);
    _lastArrival = _local;
    // A running quantile of how late batches come above the floor: the buffer covers that
    // share of them; the rare late one beyond is extrapolated over, not waited for.
    const double late = offset - _floor;
    const double q = std::clamp(_settings.jitterQuantile, 0.5, 0.999);
    if (late > _jitter) _jitter += _settings.jitterStep * q;
    else _jitter = std::max(0.0, _jitter - _settings.jitterStep * (1 - q));
    _jitter = std::min(_jitter, _settings.maxBufferTime);
    Retarget();
}

void NetworkTimeline::Retarget() {
    _drift = Target() - _time;
    if (_drift > _settings.snapThreshold) {
        // Far behind (a long stall): start again from here. Forward only.
        _time = Target();
        _drift = 0;
        _timescale = 1;
        return;
    }
    const double correction = std::max(_settings.correctionTime, 1e-3);
    const double most = std::clamp(_settings.maxSpeedChange, 0.0, 0.9);
    _timescale = 1 + std::clamp(_drift / correction, -most, most);
}

void NetworkTimeline::Advance(double dt) {
    if (!std::isfinite(dt) || dt <= 0) return;
    _local += dt;
    if (!_started) return;
    _time += dt * _timescale;
    Retarget();
}

void NetworkTimeline::Reset() {
    _started = false;
    _local = _floor = _jitter = _lastArrival = 0;
    _time = 0;
    _timescale = 1;
    _drift = 0;
}

bool SnapshotPlayback::Step(SnapshotBuffer& buffer, const NetworkTimeline& timeline, TransformSnapshot& shown,
                            TransformSnapshot& endGoal) {
    const double time = timeline.time();
    TransformSnapshot from, to;
    double t;
    if (!buffer.Sample(time, from, to, t)) return false;
    endGoal = to;
    TransformSnapshot pose;
    Mode mode = Mode::Holding;
    if (from.remoteTime != to.remoteTime) {
        pose = TransformSnapshot::Interpolate(from, to, t);
        mode = Mode::Interpolating;
        const double span = to.remoteTime - from.remoteTime;
        _velocity = (to.position - from.position) * static_cast<float>(1.0 / span);
        _velocityAt = to.remoteTime;
        _hasVelocity = true;
    } else {
        pose = to;
        // Past the newest snapshot: a motion under way into it goes on for a short time (a
        // late or missing pose). A sender that stops sends its pose once more unchanged,
        // so a stop ends in a still pair and is held, not carried on.
        const bool moving = _hasVelocity && _velocityAt == to.remoteTime && time > to.remoteTime &&
                            _velocity.magnitude() > 1e-6f;
        if (moving) {
            const double ahead = std::min(time - to.remoteTime, std::max(0.0, _settings.extrapolationLimit));
            pose.position = to.position + _velocity * static_cast<float>(ahead);
            pose.remoteTime = to.remoteTime + ahead;
            mode = Mode::Extrapolating;
        }
    }
    const double dt = _has ? std::clamp(time - _lastTime, 0.0, 0.25) : 0.0;
    if (_has && mode != _mode) {
        // The source changed (news came after a guess, or a guess began): carry on from
        // where the view was heading and work the difference off.
        _positionError = _shown.position + _shownVelocity * static_cast<float>(dt) - pose.position;
        _rotationError = _shown.rotation * Quaternion::Inverse(pose.rotation);
        if (_positionError.magnitude() > _settings.teleportDistance) {
            _positionError = Vector3::zero();  // the object jumped (a respawn): shown at once
            _rotationError = Quaternion::identity();
        }
    } else if (dt > 0) {
        const double blend = std::max(_settings.blendTime, 1e-3);
        const float keep = static_cast<float>(std::exp(-dt / blend));
        Vector3 next = _positionError * keep;
        const float most = _settings.maxCorrectionSpeed * static_cast<float>(dt);
        const Vector3 step = _positionError - next;
        if (step.magnitude() > most) next = _positionError - step.normalized() * most;
        _positionError = next;
        _rotationError = Quaternion::Slerp(Quaternion::identity(), _rotationError, keep);
        if (_positionError.magnitude() < 1e-5f) _positionError = Vector3::zero();
    }
    shown = pose;
    shown.position = pose.position + _positionError;
    shown.rotation = (_rotationError * pose.rotation).normalized();
    if (dt > 0) _shownVelocity = (shown.position - _shown.position) * static_cast<float>(1.0 / dt);
    else if (!_has) _shownVelocity = Vector3::zero();
    _mode = mode;
    _lastTime = time;
    _has = true;
    _shown = shown;
    return true;
}

void SnapshotPlayback::Reset() { *this = SnapshotPlayback(_settings); }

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
