// Where something is drawn, when that is not quite where it is: a world system that knows
// a correction for some transforms (and everything under them), for the renderer and the
// camera to apply. The simulation never reads it.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace brisko {

class Transform;

class DrawPoseSystem : public WorldSystem {
public:
    /// The world-space matrix that takes t's pose to where it is drawn this frame (from t or
    /// its nearest corrected ancestor); false when t is drawn where it is.
    virtual bool Correction(const Transform& t, Matrix4x4& out) = 0;

    static DrawPoseSystem* Of(World& world) { return world.GetSystem<DrawPoseSystem>(); }
    /// A point of t's (a world position) moved by t's correction.
    static Vector3 DrawnPoint(World& world, const Transform& t, Vector3 p) {
        Matrix4x4 c;
        DrawPoseSystem* s = Of(world);
        return s && s->Correction(t, c) ? c.MultiplyPoint(p) : p;
    }
};

}  // namespace brisko
