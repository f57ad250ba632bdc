// Motion drawn between physics steps. Things moved in physics steps (50 a second) move in
// steps under faster frames; a tracked transform is drawn between its poses after the last
// two steps, by how far the frame's time has gone into the next step. Only drawing (and
// the camera following it) sees this: the transforms keep their simulated poses.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/DrawPoses.h"
#include "engine/core/Engine.h"

namespace brisko {

class MotionInterpolation : public DrawPoseSystem {
public:
    /// The world's one instance; the physics world comes first, so poses are taken after it
    /// has stepped.
    static MotionInterpolation& For(World& world);
    explicit MotionInterpolation(World& world) : _world(world) {}

    /// Draws t between steps from now on; tracking twice is harmless. A destroyed transform
    /// drops out by itself.
    void Track(Transform& t);
    size_t tracked() const { return _entries.size(); }

    bool Correction(const Transform& t, Matrix4x4& out) override;
    void PhysicsStep(World& world, float dt) override;

    /// A jump further than this in one step is a teleport: drawn where it lands at once.
    static constexpr float kTeleport = 5.0f;

private:
    struct Entry {
        Ref<Transform> t;
        Vector3 prevPos{}, curPos{};
        Quaternion prevRot = Quaternion::identity(), curRot = Quaternion::identity();
        int steps = 0;
    };
    void Refresh();

    World& _world;
    std::vector<Entry> _entries;
    std::unordered_map<const Transform*, Matrix4x4> _corrections;
    uint64_t _refreshedFrame = ~uint64_t{0};
    double _refreshedTime = -1;
};

}  // namespace brisko
