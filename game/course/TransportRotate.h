// A swinging object: blends its Euler angles between two sets, resting at the ends.
// Swinging goes back and forth; without return it turns from the first set to the second
// and starts again from the first. Runs where the process is not a client only.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class TransportRotate : public Component {
public:
    float timeCur() const { return _timeCur; }
    bool isPause() const { return _isPause; }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void SetBlend(float fraction);

    Vector3 _angle0{};
    Vector3 _angle1{};
    float _time = 5.0f;
    float _timeCur = 0.0f;
    float _timePause = 5.0f;
    float _timePauseCur = 0.0f;
    bool _isPause = false;
    bool _isForward = false;
    bool _needReturn = true;
};

}  // namespace brisko
