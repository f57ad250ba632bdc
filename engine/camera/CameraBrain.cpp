/*
 * Steps the live virtual cameras, picks a winner and turns its pose into one output per update.
 * The cameras are stepped before the winner's State is read, so the output uses this frame's pose.
 * The output is kept between frames because a later switch blends from it.
 */
#include "engine/camera/CameraBrain.h"

#include <cmath>

#include "engine/render/Camera.h"

namespace brisko {

VirtualCamera* CameraBrain::HighestLive(World& world) {
    VirtualCamera* best = nullptr;
    for (auto* cam : world.FindObjectsOfType<VirtualCamera>()) {
        if (!cam->IsLive()) continue;
        if (!best || cam->priority > best->priority ||
            (cam->priority == best->priority && cam->activationOrder() > best->activationOrder()))
            best = cam;
    }
    return best;
}

void CameraBrain::ManualUpdate(float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    for (auto* cam : world().FindObjectsOfType<VirtualCamera>())
        if (cam->IsLive()) cam->UpdateCameraState(dt);

    VirtualCamera* top = HighestLive(world());
    if (!top) {
        _active.reset();
        _blending = false;
        return;
    }
    if (top != _active.get()) {
        // The first camera, or the first after a frame without any, cuts: there is no previous
        // camera to blend from.
        const bool blend = _hasOutput && _active.rawUnchecked() != nullptr && defaultBlend > 0;
        _active = Ref<VirtualCamera>(top);
        if (blend) {
            // Starting from the last output keeps a switch in mid-blend from jumping.
            _blendFrom = _output;
            _blendElapsed = 0;
            _blendDuration = defaultBlend;
            _blending = true;
        } else {
            _blending = false;
        }
    } else if (_blending) {
        // The switching frame stays at 0; with a 0.5 s blend and dt 0.1 the next frame passes 0.2
        // to SmoothStep.
        _blendElapsed += dt;
        if (_blendElapsed >= _blendDuration) _blending = false;
    }

    _output = _blending ? CameraPose::Lerp(_blendFrom, top->State(),
                                           Mathf::SmoothStep(0.0f, 1.0f, _blendElapsed / _blendDuration))
                        : top->State();
    _hasOutput = true;
    transform().SetPositionAndRotation(_output.position, _output.rotation);
    if (auto* cam = GetComponent<Camera>()) cam->fieldOfView = _output.fieldOfView;
}

void CameraBrain::Fields(FieldVisitor& v) { v("defaultBlend", defaultBlend); }

}  // namespace brisko
