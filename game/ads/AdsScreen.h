// The countdown screen announcing a forced advertisement. It starts hidden; the scheduler
// shows it every period, and OnTimeIsUp is raised once per showing, _time seconds in.
#pragma once

#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class AdsScreen : public Component {
public:
    static inline Ref<AdsScreen> Instance;

    Event<> OnTimeIsUp;
    float timeCur = 0.0f;
    float duration() const { return _time; }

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

/// The countdown's labels ("Ads in 3", "in 2", "in 1", then "Ads"): shows step k of
/// _steps during second k of the showing, and the last step once the time is up.
class AdsCountdownSteps : public Component {
public:
    void Fields(FieldVisitor& v) override { v("_steps", _steps); }

protected:
    void Update() override;

private:
    std::vector<Ref<GameObject>> _steps;
};

}  // namespace brisko
