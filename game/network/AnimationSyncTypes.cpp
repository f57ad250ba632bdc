/*
 * Makes the animation synchronisation components known to the registry under fixed string names,
 * with one named method each for the clock and the animator follower.
 */
#include "game/network/AnimationSyncTypes.h"

#include "engine/core/Registry.h"
#include "game/network/AnimatorPlaySync.h"
#include "game/network/EtalonAnimationSync.h"
#include "game/network/EtalonBeat.h"
#include "game/network/GPUInstancingEnabler.h"

namespace brisko {

void RegisterAnimationSyncTypes() {
    auto& r = ComponentRegistry::Get();
    // The strings are independent of the C++ identifiers, so renaming the class leaves them
    // unchanged.
    r.Register<EtalonAnimationSync>("EtalonAnimationSync").Method("UpdateEtalonTime", &EtalonAnimationSync::UpdateEtalonTime);
    r.Register<AnimatorPlaySync>("AnimatorPlaySync").Method("SyncTime", &AnimatorPlaySync::SyncTime);
    r.Register<GPUInstancingEnabler>("GPUInstancingEnabler");
    r.Register<EtalonBeat>("EtalonBeat");
}

}  // namespace brisko
