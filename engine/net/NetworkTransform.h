// Transform synchronisation. NetworkTransformBase holds what every transform sync needs:
// the target and its settings, a snapshot buffer for each side, building a snapshot from
// the target, applying one, adding a received one, and sampling a buffer on a timeline.
// NetworkTransform is the plain one: whole values on every change, interpolated on the
// receiving side.
#pragma once

#include <optional>

#include "engine/core/Object.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/SnapshotInterpolation.h"

namespace brisko {

class Transform;

class NetworkTransformBase : public NetworkBehaviour {
public:
    Ref<Transform> target;  // null: this object's transform
    bool syncPosition = true;
    bool syncRotation = true;
    bool syncScale = false;
    bool interpolatePosition = true;
    bool interpolateRotation = true;
    bool interpolateScale = true;
    bool worldSpace = false;  // false: the target's local coordinates
    int sendIntervalMultiplier = 1;  // sends on every n-th state beat (at least 1)
    bool timelineOffset = false;     // add one send interval to received timestamps
    void Fields(FieldVisitor& v) override;

    SnapshotBuffer clientSnapshots{64};
    SnapshotBuffer serverSnapshots{64};
    /// How each buffer is shown: interpolated, extrapolated over short gaps, blended back.
    SnapshotPlayback clientPlayback;
    SnapshotPlayback serverPlayback;

    /// Seconds a snapshot's part lags its batch stamp when it is sent every n-th beat.
    double timeStampAdjustment() const;
    double offset() const;
    double sendInterval() const;

protected:
    Transform& Target() const;
    /// The target now, stamped with the local clock.
    TransformSnapshot Construct() const;
    /// Interpolated parts where the part is interpolated, else the end goal's.
    void Apply(const TransformSnapshot& interpolated, const TransformSnapshot& endGoal);
    /// Adds a received snapshot; parts not sent come from the newest one (or the target).
    void AddSnapshot(SnapshotBuffer& buffer, double remoteTime, std::optional<Vector3> position,
                     std::optional<Quaternion> rotation, std::optional<Vector3> scale);
    /// Samples the buffer at the timeline and applies what its playback shows. False when empty.
    bool StepAndApply(SnapshotBuffer& buffer, SnapshotPlayback& playback, const NetworkTimeline& timeline);
    void Reset();
};

class NetworkTransform : public NetworkTransformBase {
public:
    /// Movement below these is no change (units, degrees).
    float positionThreshold = 0.001f;
    float rotationThreshold = 0.01f;
    void Fields(FieldVisitor& v) override;

    void OnSerialize(NetWriter& w, bool initialState) override;
    bool OnDeserialize(NetReader& r, bool initialState) override;

protected:
    void Update() override;
    void LateUpdate() override;

private:
    std::optional<TransformSnapshot> _relay;  // server: the owner's newest pose, to pass on
    bool Sends() const;
    TransformSnapshot _lastSent;
    bool _sentOnce = false;
    bool _moved = false;  // the last state written was a move
    TransformSnapshot _lastSerialized;
    bool _serializedOnce = false;
    int _beat = 0;
};

}  // namespace brisko
