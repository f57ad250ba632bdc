#include "game/course/PlatformDestroyer.h"

#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"

namespace brisko {

void PlatformDestroyer::Fields(FieldVisitor& v) {
    v("_animator", _animator);
    v("_platform", _platform);
    v("_timeToDestroy", _timeToDestroy);
}

void PlatformDestroyer::OnTriggerEnter(Collider&) { DestroyPlatform(); }

void PlatformDestroyer::DestroyPlatform() {
    // Every later step on a crumbling platform would restart the animation and ask for
    // the removal again; the first one decides.
    if (_isNeedDestroy) return;
    _isNeedDestroy = true;
    if (GameObject* platform = _platform.get())
        world().Destroy(platform, _timeToDestroy);
    else
        Log::Warning("PlatformDestroyer on {0} has no platform to remove", name());
    if (auto* animator = _animator.get()) animator->SetTrigger("Step");
}

}  // namespace brisko
