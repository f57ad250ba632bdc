/*
 * Moves an object's pose from the peer that decides it to the others. On the sending side
 * LateUpdate watches the target and marks the behaviour dirty, and OnSerialize writes the pose. On
 * the receiving side OnDeserialize stamps the pose and puts it in the buffer for that side, and
 * Update plays the buffer back onto the target. For an object a client moves, the server does
 * both: it plays the pose and marks itself dirty to pass it on. LateUpdate and OnSerialize share
 * _moved, which gets one last still pose sent after a move.
 */
#include "engine/net/NetworkTransform.h"

#include <algorithm>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

void NetworkTransformBase::Fields(FieldVisitor& v) {
    NetworkBehaviour::Fields(v);
    v("target", target);
    v("syncPosition", syncPosition);
    v("syncRotation", syncRotation);
    v("syncScale", syncScale);
    v("interpolatePosition", interpolatePosition);
    v("interpolateRotation", interpolateRotation);
    v("interpolateScale", interpolateScale);
    v("worldSpace", worldSpace);
    v("sendIntervalMultiplier", sendIntervalMultiplier);
    v("timelineOffset", timelineOffset);
}

double NetworkTransformBase::sendInterval() const {
    auto* m = manager();
    return m ? m->EffectiveSendInterval() : 1.0 / 60.0;
}
double NetworkTransformBase::timeStampAdjustment() const {
    // With a multiplier of 3 and an interval of 1/60 s this gives 2/60 s; a multiplier of 1 or
    // less gives 0.
    return sendInterval() * (std::max(sendIntervalMultiplier, 1) - 1);
}
double NetworkTransformBase::offset() const { return timelineOffset ? sendInterval() : 0.0; }

Transform& NetworkTransformBase::Target() const { return target ? *target : transform(); }

TransformSnapshot NetworkTransformBase::Construct() const {
    Transform& t = Target();
    TransformSnapshot s;
    auto* m = manager();
    s.remoteTime = s.localTime = m ? m->LocalTime() : 0.0;
    s.position = worldSpace ? t.position() : t.localPosition();
    s.rotation = worldSpace ? t.rotation() : t.localRotation();
    // Scale is taken and applied in local terms even when worldSpace is set.
    s.scale = t.localScale();
    return s;
}

void NetworkTransformBase::Apply(const TransformSnapshot& interpolated, const TransformSnapshot& endGoal) {
    Transform& t = Target();
    if (syncPosition) {
        const Vector3 p = interpolatePosition ? interpolated.position : endGoal.position;
        worldSpace ? t.SetPosition(p) : t.SetLocalPosition(p);
    }
    if (syncRotation) {
        const Quaternion q = interpolateRotation ? interpolated.rotation : endGoal.rotation;
        worldSpace ? t.SetRotation(q) : t.SetLocalRotation(q);
    }
    if (syncScale) t.SetLocalScale(interpolateScale ? interpolated.scale : endGoal.scale);
}

void NetworkTransformBase::AddSnapshot(SnapshotBuffer& buffer, double remoteTime, std::optional<Vector3> position,
                                       std::optional<Quaternion> rotation, std::optional<Vector3> scale) {
    // A part that was not sent keeps its newest buffered value, so it holds still during playback;
    // the target's own pose serves only while the buffer is empty.
    const TransformSnapshot base = buffer.empty() ? Construct() : buffer.items().back();
    TransformSnapshot s;
    s.remoteTime = remoteTime;
    auto* m = manager();
    s.localTime = m ? m->LocalTime() : 0.0;
    s.position = position.value_or(base.position);
    s.rotation = rotation.value_or(base.rotation);
    s.scale = scale.value_or(base.scale);
    buffer.Insert(s);  // over the limit or a repeated stamp: dropped
}

bool NetworkTransformBase::StepAndApply(SnapshotBuffer& buffer, SnapshotPlayback& playback,
                                        const NetworkTimeline& timeline) {
    TransformSnapshot shown, endGoal;
    // With nothing to show the target is left as it is.
    if (!playback.Step(buffer, timeline, shown, endGoal)) return false;
    Apply(shown, endGoal);
    return true;
}

void NetworkTransformBase::Reset() {
    clientSnapshots.Clear();
    serverSnapshots.Clear();
    clientPlayback.Reset();
    serverPlayback.Reset();
}

// --- the plain transform sync ----------------------------------------------------------

void NetworkTransform::Fields(FieldVisitor& v) {
    NetworkTransformBase::Fields(v);
    v("positionThreshold", positionThreshold);
    v("rotationThreshold", rotationThreshold);
}

bool NetworkTransform::Sends() const {
    if (syncDirection == SyncDirection::ServerToClient) return isServer();
    // An object without an owner has no client to move it, so the server sends for it even under
    // ClientToServer.
    return isOwned() || (isServer() && connectionToClient() == kNoConnection);
}

void NetworkTransform::LateUpdate() {
    if (!Sends() || netId() == 0) return;
    // The count restarts only on a send, so after a pause the first change goes out at once; with
    // a multiplier of 3, sends are at least three calls apart.
    if (++_beat < std::max(sendIntervalMultiplier, 1)) return;
    const TransformSnapshot now = Construct();
    // Compared with the last pose sent, not the last frame's, so slow drift adds up until it
    // passes the threshold: steps of 0.0004 are sent on the third, at 0.0012. Scale shares
    // positionThreshold.
    const bool changed = !_sentOnce || Vector3::Distance(now.position, _lastSent.position) > positionThreshold ||
                         Quaternion::Angle(now.rotation, _lastSent.rotation) > rotationThreshold ||
                         Vector3::Distance(now.scale, _lastSent.scale) > positionThreshold;
    // After a move, one more send of the still pose tells receivers it stopped.
    if (!changed && !_moved) return;
    _beat = 0;
    _lastSent = now;
    _sentOnce = true;
    SetDirty();
}

void NetworkTransform::Update() {
    auto* m = manager();
    if (!m || netId() == 0) return;
    if (isServer()) {
        // The server replays an owner's moves on its timeline (a host's own object moves itself).
        const ConnectionId owner = connectionToClient();
        if (syncDirection == SyncDirection::ClientToServer && owner != kNoConnection && owner != kLocalConnection)
            if (auto* tl = m->ServerTimeline(owner)) StepAndApply(serverSnapshots, serverPlayback, *tl);
        // A host stops here too, so it never plays the client buffer over the server's pose.
        return;
    }
    // An owner that moves its own object must not play back poses, or it would be pulled to where
    // it was earlier.
    if (isClient() && !(isOwned() && syncDirection == SyncDirection::ClientToServer))
        StepAndApply(clientSnapshots, clientPlayback, m->clientTimeline());
}

void NetworkTransform::OnSerialize(NetWriter& w, bool initialState) {
    // The server passes an owner's pose on as it came, not its own playback of it, which
    // is behind and would leave the others short of where the owner stopped.
    const TransformSnapshot s = !initialState && _relay ? *_relay : Construct();
    // An initial state leaves this record alone, so writing one cannot cancel the still pose owed
    // after a move. Moving from 0 to 1 sets _moved; the next write, still at 1, clears it and
    // sending stops.
    if (!initialState) {
        _moved = !_serializedOnce || Vector3::Distance(s.position, _lastSerialized.position) > positionThreshold ||
                 Quaternion::Angle(s.rotation, _lastSerialized.rotation) > rotationThreshold ||
                 Vector3::Distance(s.scale, _lastSerialized.scale) > positionThreshold;
        _lastSerialized = s;
        _serializedOnce = true;
    }
    // No mask is written, so both ends need the same sync flags, and OnDeserialize must read in
    // this order.
    if (syncPosition) w.WriteVector3(s.position);
    if (syncRotation) w.WriteQuaternion(s.rotation);
    if (syncScale) w.WriteVector3(s.scale);
}

bool NetworkTransform::OnDeserialize(NetReader& r, bool initialState) {
    std::optional<Vector3> position, scale;
    std::optional<Quaternion> rotation;
    Vector3 v;
    Quaternion q;
    if (syncPosition) {
        // Nothing is applied or buffered until every part has been read and checked, so a bad
        // later part leaves the object untouched.
        if (!r.ReadVector3(v) || !IsSane(v)) return r.Fail();
        position = v;
    }
    if (syncRotation) {
        if (!r.ReadQuaternion(q) || !IsSane(q)) return r.Fail();
        rotation = q.normalized();
    }
    if (syncScale) {
        if (!r.ReadVector3(v) || !IsSane(v)) return r.Fail();
        scale = v;
    }
    auto* m = manager();
    if (!m) return true;
    if (initialState) {
        // Where the object is now; playback starts from here.
        TransformSnapshot s = Construct();
        s.position = position.value_or(s.position);
        s.rotation = rotation.value_or(s.rotation);
        s.scale = scale.value_or(s.scale);
        // The same pose is passed twice, so the object snaps there whatever the interpolate flags
        // say. Reset then drops older snapshots, which would otherwise play over it.
        Apply(s, s);
        Reset();
        return true;
    }
    if (isServer()) {
        // The stamp is on the owner's clock, which matches the ServerTimeline that Update plays
        // this buffer on.
        AddSnapshot(serverSnapshots, m->RemoteTimestamp(connectionToClient()) + timeStampAdjustment() + offset(), position,
                    rotation, scale);
        // Parts that were not sent keep the value of the previous relay, or the target's before
        // there is one.
        TransformSnapshot relay = _relay.value_or(Construct());
        relay.position = position.value_or(relay.position);
        relay.rotation = rotation.value_or(relay.rotation);
        relay.scale = scale.value_or(relay.scale);
        _relay = relay;
        SetDirty();  // passed on to the other clients
    } else if (!(isOwned() && syncDirection == SyncDirection::ClientToServer)) {
        AddSnapshot(clientSnapshots, m->ClientRemoteTimestamp() + timeStampAdjustment() + offset(), position, rotation,
                    scale);
    }
    return true;
}

}  // namespace brisko
