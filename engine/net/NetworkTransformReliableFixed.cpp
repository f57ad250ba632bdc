/*
 * Turns an object's pose into steps on a precision grid for sending and replays poses received
 * from a peer. LateUpdate marks the object dirty when its pose has left the last one written;
 * OnSerialize then writes full values or the step difference to its serialised bases, and moves
 * those bases. OnDeserialize rebuilds the pose from its own bases and passes it to the server or
 * client handler, which checks it and buffers a snapshot for FixedUpdate to play back. A
 * difference decodes only against the base it was made from, so both ends must go through the same
 * payloads in the same order.
 */
#include "engine/net/NetworkTransformReliableFixed.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

namespace tc = TransformCompression;

namespace {

constexpr float kMinPrecision = 0.0001f;
constexpr float kMaxPrecision = 1.0f;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
// NaN fails every comparison, so a NaN component counts as outside.
bool Within(const Vector3& v, float bound) {
    return std::fabs(v.x) <= bound && std::fabs(v.y) <= bound && std::fabs(v.z) <= bound;
}

// Uncompressed, a quaternion that cannot be normalised goes out as identity, because ReadRotation
// rejects one it cannot normalise.
void WriteRotation(NetWriter& w, const Quaternion& q, bool compress) {
    if (compress) {
        w.WriteU32(tc::CompressQuaternion(q));
    } else {
        Quaternion n;
        w.WriteQuaternion(tc::NormalizeChecked(q, n) ? n : Quaternion::identity());
    }
}

// Nothing on the wire tells which form was written, so `compressed` must match the sender's
// setting.
bool ReadRotation(NetReader& r, Quaternion& q, bool compressed) {
    if (compressed) {
        uint32_t bits;
        if (!r.ReadU32(bits)) return false;
        q = tc::DecompressQuaternion(bits);
        return true;
    }
    Quaternion raw;
    if (!r.ReadQuaternion(raw)) return false;
    if (!tc::NormalizeChecked(raw, q)) return r.Fail();
    return true;
}

}  // namespace

// A zero quaternion has dot product 0 with any rotation, which AngleBetween turns into 2 * acos(0)
// = 180 degrees, far above the default sensitivity. The zero scale differs from any ordinary scale
// in the same way.
NetworkTransformReliableFixed::NetworkTransformReliableFixed() {
    // Nothing sent yet: the first check always finds a change.
    last.rotation = {0, 0, 0, 0};
    last.scale = Vector3::zero();
}

// OnSerialize writes none of these settings, so compressRotation and both precisions must be equal
// on the two ends or the payload decodes to a different pose.
void NetworkTransformReliableFixed::Fields(FieldVisitor& v) {
    NetworkTransformBase::Fields(v);
    v("onlySyncOnChange", onlySyncOnChange);
    v("onlySyncOnChangeCorrectionMultiplier", onlySyncOnChangeCorrectionMultiplier);
    v("rotationSensitivity", rotationSensitivity);
    v("compressRotation", compressRotation);
    v("positionPrecision", positionPrecision);
    v("scalePrecision", scalePrecision);
    v("worldBounds", worldBounds);
}

// Steps mean nothing without the precision they were made with: step 150 is 1.5 at 0.01 but 3.0 at
// 0.02. Out-of-range settings are clamped (0 becomes 0.0001, 5 becomes 1) and a non-finite one
// falls back to 0.01, so sender and receiver derive the same value from the same setting.
float NetworkTransformReliableFixed::PositionPrecision() const {
    return std::isfinite(positionPrecision) ? std::clamp(positionPrecision, kMinPrecision, kMaxPrecision)
                                            : 0.01f;
}
float NetworkTransformReliableFixed::ScalePrecision() const {
    return std::isfinite(scalePrecision) ? std::clamp(scalePrecision, kMinPrecision, kMaxPrecision) : 0.01f;
}

// True on the client that moves the object itself. It lets that client send, and makes it skip
// playback and ignore poses coming back from the server.
bool NetworkTransformReliableFixed::OwnerWithAuthority() const {
    return isOwned() && syncDirection == SyncDirection::ClientToServer;
}

// --- helpers ---------------------------------------------------------------------------

bool NetworkTransformReliableFixed::QuantizedChanged(const Vector3& u, const Vector3& v, float precision) {
    QuantizedVector a, b;
    // A value that cannot be quantised is no change: it is never sent.
    if (!tc::Quantize(u, precision, a) || !tc::Quantize(v, precision, b)) return false;
    // Compares grid steps, not distance: two values closer than one step still differ when a step
    // boundary lies between them.
    return a != b;
}

float NetworkTransformReliableFixed::AngleBetween(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, hence the absolute value. Rounding can lift the dot product
    // of unit quaternions just above 1, where acos would give NaN, hence the cap.
    const float d = std::min(std::fabs(Quaternion::Dot(a, b)), 1.0f);
    // The cutoff is 2 * acos(0.999999), about 0.16 degrees, so a smaller rotationSensitivity
    // behaves like that angle. A slow turn is still caught, as Changed measures from the last pose
    // written and the angle adds up.
    if (d > 0.999999f) return 0.0f;
    return 2.0f * std::acos(d) * 57.29577951308232f;
}

bool NetworkTransformReliableFixed::NeedsCorrection(const SnapshotBuffer& snapshots, double remoteTimestamp,
                                                    double bufferTime, double toleranceMultiplier) {
    // A nanosecond of slack: 10.2 - 10.0 is a hair under 0.2 in doubles.
    return snapshots.size() == 1 &&
           remoteTimestamp - snapshots.items().front().remoteTime >= bufferTime * toleranceMultiplier - 1e-9;
}

// Example: the buffer holds a pose from 5.0, the next arrives stamped 10.0 and the interval is
// 0.1. Paired with the old pose, a playback clock at 9.9 would already be 98% of the way and the
// object would jump. Redated to 9.9, the current pose starts a pair of normal length.
void NetworkTransformReliableFixed::RewriteHistory(SnapshotBuffer& snapshots, double remoteTimeStamp,
                                                   double localTime, double sendInterval, const Vector3& position,
                                                   const Quaternion& rotation, const Vector3& scale) {
    snapshots.Clear();
    TransformSnapshot s;
    s.remoteTime = remoteTimeStamp - sendInterval;
    s.localTime = localTime - sendInterval;
    s.position = position;
    s.rotation = rotation;
    s.scale = scale;
    snapshots.Insert(s);  // keeps the buffer's limit
}

// Each part falls back on its own, so a NaN position does not discard a good rotation.
TransformSnapshot NetworkTransformReliableFixed::SafeConstruct() const {
    TransformSnapshot s = Construct();
    if (!Finite(s.position)) s.position = last.position;
    if (!Finite(s.rotation)) s.rotation = last.rotation;
    if (!Finite(s.scale)) s.scale = last.scale;
    return s;
}

// The relay is used only for an object owned by a remote client. A host's own object, or one whose
// owner has sent nothing yet, is read from the target instead.
TransformSnapshot NetworkTransformReliableFixed::Outgoing() const {
    const ConnectionId owner = connectionToClient();
    if (_relay && isServer() && syncDirection == SyncDirection::ClientToServer && owner != kNoConnection &&
        owner != kLocalConnection)
        return *_relay;
    return SafeConstruct();
}

// --- playback --------------------------------------------------------------------------

void NetworkTransformReliableFixed::FixedUpdate() {
    if (netId() == 0 || !manager()) return;
    // A host is both server and client and takes the server branch only, so its objects are not
    // played back a second time as a client's.
    if (isServer()) UpdateServer();
    else if (isClient()) UpdateClient();
}

void NetworkTransformReliableFixed::UpdateServer() {
    const ConnectionId owner = connectionToClient();
    // A host's own object moves itself.
    if (syncDirection != SyncDirection::ClientToServer || owner == kNoConnection || owner == kLocalConnection) return;
    if (serverSnapshots.empty()) return;
    // Without a timeline for the owner's connection there is no clock to sample at, and the
    // snapshots wait in the buffer.
    if (const NetworkTimeline* timeline = manager()->ServerTimeline(owner)) StepAndApply(serverSnapshots, serverPlayback, *timeline);
}

void NetworkTransformReliableFixed::UpdateClient() {
    if (OwnerWithAuthority()) return;
    if (!clientSnapshots.empty()) StepAndApply(clientSnapshots, clientPlayback, manager()->clientTimeline());
    // Read after the step, which may have dropped snapshots already played.
    lastClientCount = static_cast<int>(clientSnapshots.size());
}

// --- sending ---------------------------------------------------------------------------

void NetworkTransformReliableFixed::LateUpdate() {
    NetworkManager* m = manager();
    if (netId() == 0 || !m) return;
    if (!isServer() && !(OwnerWithAuthority() && m->IsClientConnected())) return;
    const uint32_t multiplier = static_cast<uint32_t>(std::max(sendIntervalMultiplier, 1));
    // Once the whole state is marked, a further change cannot add to it before it goes.
    const bool marked = syncDirtyBits() == ~uint64_t{0};
    // Sends are considered only in the last interval of each multiplier cycle. _moved lets one
    // more state through after a move even though nothing differs; OnSerialize then finds no
    // change, clears it, and the object goes quiet.
    if (sendIntervalCounter == multiplier && !marked && (!onlySyncOnChange || _moved || Changed(Outgoing())))
        SetDirty();
    // Runs after the check, so the counter tested above is the one set in an earlier frame. It
    // starts at 0 and the multiplier is at least 1, so the first call never marks the object.
    CheckLastSendTime();
}

void NetworkTransformReliableFixed::CheckLastSendTime() {
    NetworkManager* m = manager();
    if (!m) return;
    const double now = m->LocalTime();
    const double interval = m->EffectiveSendInterval();
    if (now >= lastSendIntervalTime + interval) {
        // Snaps to the interval grid rather than storing `now`, so a late frame does not push
        // later sends back: at 1.23 with an interval of 0.05 this stores 1.2, and the next
        // interval starts at 1.25.
        lastSendIntervalTime = std::floor(now / interval) * interval;
        const uint32_t multiplier = static_cast<uint32_t>(std::max(sendIntervalMultiplier, 1));
        // With a multiplier of 3 the counter runs 1, 2, 3, 1, 2, 3.
        if (sendIntervalCounter == multiplier) sendIntervalCounter = 0;
        ++sendIntervalCounter;
    }
}

// Measured against the last pose written, not the previous frame's, so slow drift adds up until it
// crosses a step.
bool NetworkTransformReliableFixed::Changed(const TransformSnapshot& current) {
    return QuantizedChanged(last.position, current.position, PositionPrecision()) ||
           AngleBetween(last.rotation, current.rotation) > rotationSensitivity ||
           QuantizedChanged(last.scale, current.scale, ScalePrecision());
}

// Each call moves the bases, and there is one set for all receivers, so a difference written here
// has to reach every one of them.
void NetworkTransformReliableFixed::OnSerialize(NetWriter& w, bool initialState) {
    TransformSnapshot snapshot = Outgoing();
    QuantizedVector position, scale;
    // A part that cannot be quantised (never finite since the start) goes as zero.
    if (!tc::Quantize(snapshot.position, PositionPrecision(), position)) snapshot.position = Vector3::zero();
    if (!tc::Quantize(snapshot.scale, ScalePrecision(), scale)) snapshot.scale = Vector3::zero();
    if (initialState) {
        // A newly joined receiver starts from the base the others got last.
        if (last.remoteTime > 0) snapshot = last;
        // Full values give the receiver its bases: it quantises them with the same precision and
        // lands on the same steps.
        if (syncPosition) w.WriteVector3(snapshot.position);
        if (syncRotation) WriteRotation(w, snapshot.rotation, compressRotation);
        if (syncScale) w.WriteVector3(snapshot.scale);
    } else {
        if (syncPosition) {
            tc::Quantize(snapshot.position, PositionPrecision(), position);
            // Going from step 150 to step 153 writes 3; at a precision of 0.01 the receiver gets
            // back to 153 and shows 1.53.
            tc::WriteDelta(w, tc::Subtract(position, lastSerializedPosition));
        }
        if (syncRotation) WriteRotation(w, snapshot.rotation, compressRotation);
        if (syncScale) {
            tc::Quantize(snapshot.scale, ScalePrecision(), scale);
            tc::WriteDelta(w, tc::Subtract(scale, lastSerializedScale));
        }
    }
    // Must come before `last` is overwritten below, or the pose would be compared with itself and
    // never count as a move. A full state leaves the flag alone, since it says nothing about
    // motion.
    if (!initialState) _moved = Changed(snapshot);
    if (syncPosition) tc::Quantize(snapshot.position, PositionPrecision(), lastSerializedPosition);
    if (syncScale) tc::Quantize(snapshot.scale, ScalePrecision(), lastSerializedScale);
    last = snapshot;
}

// --- receiving -------------------------------------------------------------------------

bool NetworkTransformReliableFixed::OnDeserialize(NetReader& r, bool initialState) {
    std::optional<Vector3> position, scale;
    std::optional<Quaternion> rotation;
    // Decoded into locals first, so a payload rejected halfway leaves the stored bases as they
    // were.
    QuantizedVector qPosition = lastDeserializedPosition, qScale = lastDeserializedScale;
    if (initialState) {
        Vector3 v;
        Quaternion q;
        if (syncPosition) {
            // Quantising both checks the value and yields the base for later differences; a value
            // that cannot be quantised is refused.
            if (!r.ReadVector3(v) || !tc::Quantize(v, PositionPrecision(), qPosition)) return r.Fail();
            position = v;
        }
        if (syncRotation) {
            if (!ReadRotation(r, q, compressRotation)) return false;
            rotation = q;
        }
        if (syncScale) {
            if (!r.ReadVector3(v) || !tc::Quantize(v, ScalePrecision(), qScale)) return r.Fail();
            scale = v;
        }
    } else {
        QuantizedVector d;
        Quaternion q;
        if (syncPosition) {
            if (!tc::ReadDelta(r, d)) return false;
            // Wrapping sum: a crafted difference gives some finite position, checked below.
            qPosition = tc::Add(lastDeserializedPosition, d);
            position = tc::Dequantize(qPosition, PositionPrecision());
        }
        if (syncRotation) {
            if (!ReadRotation(r, q, compressRotation)) return false;
            rotation = q;
        }
        if (syncScale) {
            if (!tc::ReadDelta(r, d)) return false;
            qScale = tc::Add(lastDeserializedScale, d);
            scale = tc::Dequantize(qScale, ScalePrecision());
        }
    }
    // Leftover bytes mean the two ends disagree on what was written, so nothing of the payload is
    // applied.
    if (!r.AtEnd()) return r.Fail();
    if (manager()) {
        if (isServer()) OnClientToServerSync(position, rotation, scale);
        else if (isClient()) OnServerToClientSync(position, rotation, scale);
    }
    // The bases follow the wire even for a pose that was not applied, so the next
    // difference still decodes against what the sender holds.
    if (syncPosition) lastDeserializedPosition = qPosition;
    if (syncScale) lastDeserializedScale = qScale;
    return true;
}

// Parts that were not sent pass. One part out of range refuses the whole pose, so position and
// scale are never applied half and half.
bool NetworkTransformReliableFixed::InBounds(const std::optional<Vector3>& position,
                                             const std::optional<Vector3>& scale) {
    // A negative setting works like its absolute value; a non-finite one falls back to the
    // default.
    const float bound = std::isfinite(worldBounds) ? std::fabs(worldBounds) : 10000.0f;
    if ((!position || Within(*position, bound)) && (!scale || Within(*scale, bound))) return true;
    const double now = manager() ? manager()->LocalTime() : 0.0;
    if (now - _lastBoundsWarning >= 1.0) {  // at most once a second per object
        _lastBoundsWarning = now;
        Log::Warning("[Network] transform of object {0} outside the world's bounds ({1}) not applied", netId(),
                     bound);
    }
    return false;
}

void NetworkTransformReliableFixed::OnClientToServerSync(std::optional<Vector3> position,
                                                         std::optional<Quaternion> rotation,
                                                         std::optional<Vector3> scale) {
    if (syncDirection != SyncDirection::ClientToServer) return;
    // With a full buffer the pose is dropped before the relay is touched, so it is not passed on
    // either.
    if (serverSnapshots.size() >= serverSnapshots.limit()) return;
    if (!InBounds(position, scale)) return;
    NetworkManager* m = manager();
    // Timestamps are those of the owner's connection, the same peer whose timeline UpdateServer
    // plays this buffer on.
    const double remote = m->RemoteTimestamp(connectionToClient());
    const double interval = sendInterval() * std::max(sendIntervalMultiplier, 1);
    // Has to precede AddSnapshot: afterwards the buffer would hold two snapshots and the pause
    // would go unnoticed, and rewriting would clear the new pose.
    if (onlySyncOnChange && NeedsCorrection(serverSnapshots, remote, interval, onlySyncOnChangeCorrectionMultiplier)) {
        const TransformSnapshot now = SafeConstruct();
        RewriteHistory(serverSnapshots, remote, m->LocalTime(), interval, now.position, now.rotation, now.scale);
    }
    AddSnapshot(serverSnapshots, remote + timeStampAdjustment() + offset(), position, rotation, scale);
    // Passed on as it came (the parts not sent kept from the last pose passed on).
    TransformSnapshot relay = _relay.value_or(SafeConstruct());
    // Restamped with the server's clock. Through Outgoing this stamp ends up in `last`, where a
    // value above zero tells OnSerialize that a pose was already sent.
    relay.remoteTime = relay.localTime = m->LocalTime();
    relay.position = position.value_or(relay.position);
    relay.rotation = rotation.value_or(relay.rotation);
    relay.scale = scale.value_or(relay.scale);
    _relay = relay;
}

void NetworkTransformReliableFixed::OnServerToClientSync(std::optional<Vector3> position,
                                                         std::optional<Quaternion> rotation,
                                                         std::optional<Vector3> scale) {
    // The bases in OnDeserialize still advance for a pose ignored here, so decoding stays in step
    // if authority changes later.
    if (OwnerWithAuthority()) return;
    if (!InBounds(position, scale)) return;
    NetworkManager* m = manager();
    const double remote = m->ClientRemoteTimestamp();
    const double interval = sendInterval() * std::max(sendIntervalMultiplier, 1);
    if (onlySyncOnChange && NeedsCorrection(clientSnapshots, remote, interval, onlySyncOnChangeCorrectionMultiplier)) {
        const TransformSnapshot now = SafeConstruct();
        RewriteHistory(clientSnapshots, remote, m->LocalTime(), interval, now.position, now.rotation, now.scale);
    }
    AddSnapshot(clientSnapshots, remote + timeStampAdjustment() + offset(), position, rotation, scale);
}

// Zeroed bases match only a peer that was reset too or that gets a full state next. Dropping the
// relay keeps an earlier owner's pose from being sent again.
void NetworkTransformReliableFixed::Reset() {
    NetworkTransformBase::Reset();
    _relay.reset();
    _moved = false;
    lastSerializedPosition = lastDeserializedPosition = {};
    lastSerializedScale = lastDeserializedScale = {};
    // Sets remoteTime back to 0, so the next full state carries the current pose instead of the
    // old one.
    last = TransformSnapshot{};
    last.position = Vector3::zero();
    last.rotation = Quaternion::identity();
    // The default scale is one; zero makes an object of ordinary scale count as changed at the
    // next check.
    last.scale = Vector3::zero();
}

}  // namespace brisko
