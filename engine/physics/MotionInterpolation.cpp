/*
 * Keeps the last two stepped poses of each tracked transform and turns them into matrices that
 * move drawing back between those poses. PhysicsStep shifts the stored poses along; Correction is
 * what drawing asks, and it goes through Refresh, which rebuilds the matrices only when the frame,
 * its time or the last step has changed. The transforms are read here and not written.
 */
#include "engine/physics/MotionInterpolation.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorld.h"

namespace brisko {

MotionInterpolation& MotionInterpolation::For(World& world) {
    if (auto* s = world.GetSystem<MotionInterpolation>()) return *s;
    PhysicsWorld::Of(world);
    return *world.AddSystem(std::make_unique<MotionInterpolation>(world));
}

void MotionInterpolation::Track(Transform& t) {
    for (auto& e : _entries)
        if (e.t.get() == &t) return;
    Entry e;
    e.t = Ref<Transform>(&t);
    e.curPos = t.position();
    e.curRot = t.rotation();
    _entries.push_back(e);
}

void MotionInterpolation::PhysicsStep(World&, float) {
    // Must come first: the loop below uses each transform without a null check.
    std::erase_if(_entries, [](const Entry& e) { return !e.t; });
    for (auto& e : _entries) {
        Transform* t = e.t.get();
        e.prevPos = e.curPos;
        e.prevRot = e.curRot;
        e.curPos = t->position();
        e.curRot = t->rotation();
        ++e.steps;
    }
    _refreshedFrame = ~uint64_t{0};
}

void MotionInterpolation::Refresh() {
    const TimeState& time = _world.time();
    if (_refreshedFrame == time.frameCount && _refreshedTime == time.time) return;
    _refreshedFrame = time.frameCount;
    _refreshedTime = time.time;
    _corrections.clear();
    const double step = time.fixedDeltaTime;
    if (step <= 0) return;
    // The time past the last step, as a share of a step.
    const float alpha = static_cast<float>(std::clamp((time.time - time.fixedTime) / step, 0.0, 1.0));
    for (auto& e : _entries) {
        Transform* t = e.t.get();
        // The first step only pairs the pose stored by Track with a stepped one, so blending waits
        // for a second.
        if (!t || e.steps < 2) continue;
        const Vector3 pos = t->position();
        const Quaternion rot = t->rotation();
        // Moved since the last step (a teleport, a pose set in a frame hook): drawn as it is.
        const bool posStepped = pos == e.curPos && (e.curPos - e.prevPos).magnitude() <= kTeleport;
        const bool rotStepped = rot == e.curRot;
        const Vector3 drawnPos = posStepped ? Vector3::Lerp(e.prevPos, e.curPos, alpha) : pos;
        const Quaternion drawnRot = rotStepped ? Quaternion::Slerp(e.prevRot, e.curRot, alpha) : rot;
        if (drawnPos == pos && drawnRot == rot) continue;
        const Matrix4x4 now = Matrix4x4::TRS(pos, rot, Vector3::one());
        // World-space move from the true pose to the drawn one. With a step of 0.02 and 0.005
        // gone, alpha is 0.25: a move from x 0 to 1 is drawn at 0.25, so this shifts by -0.75.
        _corrections[t] = Matrix4x4::TRS(drawnPos, drawnRot, Vector3::one()) * now.Inverse();
    }
}

bool MotionInterpolation::Correction(const Transform& t, Matrix4x4& out) {
    if (_entries.empty()) return false;
    Refresh();
    if (_corrections.empty()) return false;
    // The nearest corrected ancestor wins, so children follow a tracked parent; corrections from
    // two levels are not combined.
    for (const Transform* p = &t; p; p = p->parent())
        if (auto it = _corrections.find(p); it != _corrections.end()) {
            out = it->second;
            return true;
        }
    return false;
}

}  // namespace brisko
