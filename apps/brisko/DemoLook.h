// Demo scene helpers: the mouse (or a finger) dragging turns the follow camera, and props spin.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

namespace brisko {

/// Gives the camera's input provider a look value from pointer drags (any mouse button,
/// or one finger): window pixels times sensitivity, mouse up looking up.
class DemoMouseLook : public Component {
public:
    float sensitivity = 0.06f;
    void Fields(FieldVisitor& v) override { v("sensitivity", sensitivity); }

protected:
    void Awake() override;
};

/// Turns its object about world up at a steady rate (coins, signs).
class DemoSpin : public Component {
public:
    float degreesPerSecond = 90.0f;
    void Fields(FieldVisitor& v) override { v("degreesPerSecond", degreesPerSecond); }

protected:
    void Update() override;
};

/// A screen in the scene showing what a second camera sees: the camera draws into a render
/// texture, which the screen's own material shows.
class DemoMonitor : public Component {
public:
    void Fields(FieldVisitor& v) override {
        v("_camera", _camera);
        v("_width", _width);
        v("_height", _height);
    }

protected:
    void Awake() override;

private:
    Ref<Camera> _camera;
    int _width = 256;
    int _height = 144;
};

}  // namespace brisko
