// Keeps the animator beside it in step with the scene's reference clock: on every
// announcement its current state plays again from the announced value.
#pragma once

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/Event.h"
#include "game/network/EtalonAnimationSync.h"

namespace brisko {

class AnimatorPlaySync : public Component {
public:
    bool isstarted = false;
    Ref<Animator> myAnimator;
    float normalizedTime = 0;
    void Fields(FieldVisitor& v) override { v("normalizedTime", normalizedTime); }

    /// Plays the animator's current state again from normalised time timeOvered.
    void SyncTime(float timeOvered);
    /// The clip the current state plays, or "" when it plays none of the controller's.
    std::string CurrentAnimationName() const;

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Register();
    void Unregister();
    void OnAnimTimeUpdated(float atime) { SyncTime(atime); }
    bool NetworkClientActive() const;

    ListenerId _listener = 0;
    Ref<EtalonAnimationSync> _listeningTo;
};

}  // namespace brisko
