// The countdown screen announcing a forced advertisement. It starts hidden; the scheduler
// shows it every period, and OnTimeIsUp is raised once per showing, _time seconds in.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class AdsScreen : public Component {
public:
    static inline Ref<AdsScreen> Instance;

    Event<> OnTimeIsUp;
    float timeCur = 0.0f;

    /// Instance exists and its object is active.
    static bool IsActive();
    bool isRelease() const { return _isRelease; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    float _time = 3.0f;
    bool _isRelease = false;
};

}  // namespace brisko
