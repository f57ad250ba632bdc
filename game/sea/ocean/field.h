// A small camera tool: "w" held pushes the near clip plane out, "s" pulls it in, never
// nearer than 1.
#pragma once

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

namespace brisko {

class field : public Component {
public:
    field() : _speed(1), _f(1) {}
    float nearPlane() const { return _f; }
    void Fields(FieldVisitor& v) override {
        v("_camera", _camera);
        v("_speed", _speed);
    }

protected:
    void Update() override;

private:
    Ref<Camera> _camera;
    float _speed;
    float _f;
};

}  // namespace brisko
