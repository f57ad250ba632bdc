// On the main camera: each frame, after every Update, brings the live virtual cameras up
// to date and writes the pose of the highest-priority one into this object's transform
// and the field of view into its Camera. When the highest changes the view cuts, or
// blends (ease in and out) from where it was over defaultBlend seconds.
#pragma once

#include <vector>

#include "engine/camera/VirtualCamera.h"
#include "engine/core/Engine.h"

namespace brisko {

class CameraBrain : public Component {
public:
    /// Seconds of a blend between cameras; 0 cuts.
    float defaultBlend = 0.5f;

    VirtualCamera* ActiveVirtualCamera() const { return _active.get(); }
    bool IsBlending() const { return _blending; }
    /// The pose written last.
    const CameraPose& Output() const { return _output; }

    /// The live camera with the highest priority (the newest among equals), or null.
    static VirtualCamera* HighestLive(World& world);

    /// One frame of dt; LateUpdate calls it with the frame time.
    void ManualUpdate(float dt);

    void Fields(FieldVisitor& v) override;

protected:
    void LateUpdate() override { ManualUpdate(Time::deltaTime()); }

private:
    Ref<VirtualCamera> _active;
    bool _hasOutput = false;
    bool _blending = false;
    float _blendElapsed = 0;
    float _blendDuration = 0;
    CameraPose _blendFrom;
    CameraPose _output;
};

}  // namespace brisko
