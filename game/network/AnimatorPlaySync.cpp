/*
 * Replays the animator's current state each time the reference clock announces a value. Start and
 * OnEnable subscribe through Register, which needs an active network client; OnDisable and
 * OnDestroy unsubscribe. Announcements reach SyncTime through the listener.
 */
#include "game/network/AnimatorPlaySync.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

void AnimatorPlaySync::Start() {
    myAnimator = GetComponent<Animator>();
    if (!myAnimator) {
        Log::Warning("Animator does not exist on gameObject. Component will be disabled");
        SetEnabled(false);
        return;
    }
    Register();
    // Set even when Register disabled the component, so enabling it later tries again; without an
    // animator it stays false and OnEnable does nothing.
    isstarted = true;
}

void AnimatorPlaySync::OnEnable() {
    if (!isstarted) return;  // the first registration is Start's
    Register();
    // Register may have disabled the component or found no clock to follow.
    if (!enabled() || !_listeningTo) return;
    const float now = static_cast<float>(world().time().unscaledTime);
    SyncTime(now - _listeningTo->LastTimeUpdateCall());
}

void AnimatorPlaySync::OnDisable() { Unregister(); }

void AnimatorPlaySync::OnDestroy() { Unregister(); }

bool AnimatorPlaySync::NetworkClientActive() const {
    for (auto* m : world().FindObjectsOfType<NetworkManager>())
        if (m->isClient()) return true;
    return false;
}

void AnimatorPlaySync::Register() {
    if (!NetworkClientActive()) {
        Log::Warning("Network not active!");
        SetEnabled(false);
        return;
    }
    // Without a reference in the scene there is nothing to follow. A process may run several
    // games (the load client): the reference of this animator's own world is the one.
    if (_listeningTo) return;
    EtalonAnimationSync* etalon = world().FindObjectOfType<EtalonAnimationSync>();
    // The shared instance is only the fallback when this world has no clock of its own.
    if (!etalon) etalon = EtalonAnimationSync::Instance.get();
    if (!etalon) return;
    _listeningTo = Ref<EtalonAnimationSync>(etalon);
    // The callback captures this, so it must be removed before the component is destroyed.
    _listener = _listeningTo->TimeLoopUpdate.AddListener(this, [this](float t) { OnAnimTimeUpdated(t); });
}

void AnimatorPlaySync::Unregister() {
    // Clearing the reference afterwards makes a second call, from OnDisable and then OnDestroy, do
    // nothing.
    if (_listeningTo) _listeningTo->TimeLoopUpdate.RemoveListener(_listener);
    _listeningTo.reset();
}

std::string AnimatorPlaySync::CurrentAnimationName() const {
    std::string result;
    if (!myAnimator) return result;
    for (const auto& clip : myAnimator->animationClips())
        if (myAnimator->currentStateName() == clip) result = clip;
    return result;
}

void AnimatorPlaySync::SyncTime(float timeOvered) {
    if (myAnimator) myAnimator->Play(CurrentAnimationName(), 0, timeOvered);
}

}  // namespace brisko
