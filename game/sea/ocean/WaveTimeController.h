// The wave clock: advances every physics step and tells the water materials the time only
// every (_missFrame + 1)-th step, so the shader uniforms are not rewritten each step.
#pragma once

#include <vector>

#include "engine/core/Engine.h"
#include "game/sea/ocean/SeaMaterial.h"

namespace brisko {

class WaveTimeController : public Component {
public:
    float TimeG() const { return _time; }
    float GetTime() const { return _time; }
    void SetNewTime(float newval);

    std::vector<SeaMaterial>& waveMtls() { return _waveMtls; }
    int missFrame() const { return _missFrame; }
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void PublishTime();
    std::vector<SeaMaterial> _waveMtls;
    float _time = 0;
    int _missFrame = 60;
    int _missFrameCur = 0;
};

}  // namespace brisko
