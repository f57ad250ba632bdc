/*
 * Turns held keys into a near clip distance, scaled by frame time, and hands it to the camera
 * every frame.
 */
#include "game/sea/ocean/field.h"

#include <algorithm>

#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"

namespace brisko {

void field::Update() {
    if (InputSystem* input = InputSystem::Of(world())) {
        const Keyboard& keys = input->keyboard();
        if (keys.IsPressed("w")) _f += _speed * Time::deltaTime();
        if (keys.IsPressed("s")) _f -= _speed * Time::deltaTime();
    }
    // Applied even without input, so the camera never receives less than 1.
    _f = std::max(_f, 1.0f);
    if (_camera) _camera->nearClipPlane = _f;
}

}  // namespace brisko
