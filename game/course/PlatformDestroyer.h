// A crumbling platform: the first thing that enters its trigger volume starts the
// crumble, and the platform object is removed a fixed time later.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Animator;
class Collider;

class PlatformDestroyer : public Component {
public:
    /// Starts crumbling: the platform goes in _timeToDestroy seconds. Once only.
    void DestroyPlatform();
    bool isNeedDestroy() const { return _isNeedDestroy; }

    void Fields(FieldVisitor& v) override;

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    Ref<Animator> _animator;
    Ref<GameObject> _platform;
    float _timeToDestroy = 3.0f;
    bool _isNeedDestroy = false;
};

}  // namespace brisko
