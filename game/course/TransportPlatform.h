// A travelling platform: goes back and forth on the straight way between two points,
// resting at each end. Runs where the process is not a client only (offline, server,
// host); a client takes the motion from the server.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class TransportPlatform : public Component {
public:
    /// Makes two empty objects at the platform's position, "<name> (0)" and "<name> (1)",
    /// and takes them as the two ends (a set-up step for the level designer).
    void SpawnPoints();

    float timeCur() const { return _timeCur; }
    bool isPause() const { return _isPause; }
    bool isForward() const { return _isForward; }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    Ref<Transform> _p0;
    Ref<Transform> _p1;
    float _time = 3.0f;
    float _timeCur = 0.0f;
    float _timePause = 0.0f;
    float _timePauseCur = 0.0f;
    bool _isPause = false;
    bool _isForward = false;
};

}  // namespace brisko
