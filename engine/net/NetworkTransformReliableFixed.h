// The compact transform sync on the reliable channel: positions and scales in fixed
// precision steps sent as differences to the last sent step, rotation whole or in 32 bits,
// sent only when something changed, played back on the receiver's timeline one step per
// physics step.
//
// The moving side is the server, or with ClientToServer the owning client (the server
// replays it on that connection's timeline and passes the owner's poses on to the others
// as they came: its own playback is a buffer time behind).
// Whatever a peer sends is checked: non-finite values are malformed (the peer is dropped),
// a position or scale outside worldBounds is not applied and not passed on.
#pragma once

#include <limits>
#include <optional>

#include "engine/net/NetworkTransform.h"
#include "engine/net/TransformCompression.h"

namespace brisko {

class NetworkTransformReliableFixed : public NetworkTransformBase {
public:
    NetworkTransformReliableFixed();

    bool onlySyncOnChange = true;
    uint32_t sendIntervalCounter = 0;
    double lastSendIntervalTime = std::numeric_limits<double>::lowest();
    float onlySyncOnChangeCorrectionMultiplier = 2;
    float rotationSensitivity = 0.01f;  // degrees
    bool compressRotation = false;
    float positionPrecision = 0.01f;  // 0.0001 to 1
    float scalePrecision = 0.01f;     // 0.0001 to 1
    /// Received positions and scales must lie within ±this on every axis.
    float worldBounds = 10000.0f;

    QuantizedVector lastSerializedPosition, lastDeserializedPosition;
    QuantizedVector lastSerializedScale, lastDeserializedScale;
    TransformSnapshot last;
    int lastClientCount = 1;

    void Fields(FieldVisitor& v) override;

    void OnSerialize(NetWriter& w, bool initialState) override;
    bool OnDeserialize(NetReader& r, bool initialState) override;
    void Reset();

    /// Whether u and v fall on different precision steps on some axis.
    static bool QuantizedChanged(const Vector3& u, const Vector3& v, float precision);
    /// One snapshot left in the buffer from before a pause in sending.
    static bool NeedsCorrection(const SnapshotBuffer& snapshots, double remoteTimestamp, double bufferTime,
                                double toleranceMultiplier);
    /// Replaces the buffer with the pose shown now, dated one send interval back.
    static void RewriteHistory(SnapshotBuffer& snapshots, double remoteTimeStamp, double localTime,
                               double sendInterval, const Vector3& position, const Quaternion& rotation,
                               const Vector3& scale);
    /// Degrees between two rotations; below about 0.16 degrees measures as 0.
    static float AngleBetween(const Quaternion& a, const Quaternion& b);

protected:
    void FixedUpdate() override;
    void LateUpdate() override;

    virtual void UpdateServer();
    virtual void UpdateClient();
    virtual void CheckLastSendTime();
    virtual bool Changed(const TransformSnapshot& current);
    virtual void OnClientToServerSync(std::optional<Vector3> position, std::optional<Quaternion> rotation,
                                      std::optional<Vector3> scale);
    virtual void OnServerToClientSync(std::optional<Vector3> position, std::optional<Quaternion> rotation,
                                      std::optional<Vector3> scale);

private:
    float PositionPrecision() const;
    float ScalePrecision() const;
    bool OwnerWithAuthority() const;
    bool InBounds(const std::optional<Vector3>& position, const std::optional<Vector3>& scale);
    /// Construct(), with any part that is not finite kept from the last sent snapshot.
    TransformSnapshot SafeConstruct() const;
    /// What this side sends: the owner's newest pose when the server passes it on, else the target.
    TransformSnapshot Outgoing() const;
    double _lastBoundsWarning = -1e9;
    std::optional<TransformSnapshot> _relay;  // server: the owner's newest pose
    // The last state written was a move: one more, unchanged, tells receivers it stopped
    // (else a receiver cannot tell a stop from a late batch and would carry the motion on).
    bool _moved = false;
};

}  // namespace brisko
