/*
 * Carries a time value from the server to the TimeLoopUpdate listeners on clients through one RPC,
 * which also notes the unscaled clock at arrival.
 */
#include "game/network/EtalonAnimationSync.h"

#include "engine/core/Log.h"
#include "engine/core/Singleton.h"
#include "engine/core/World.h"

namespace brisko {

Ref<EtalonAnimationSync> EtalonAnimationSync::Instance;

EtalonAnimationSync::EtalonAnimationSync() {
    RegisterRpc("CMD_UpdateEtalonTime", &EtalonAnimationSync::CMD_UpdateEtalonTime);
}

void EtalonAnimationSync::Awake() { PublishNewest(Instance, this); }

void EtalonAnimationSync::OnDestroy() { ClearIfSelf(Instance, this); }

void EtalonAnimationSync::UpdateEtalonTime(float time) {
    // Off the server the call is dropped silently, so scene code may make it on any peer.
    if (isServer()) SendRpc("CMD_UpdateEtalonTime", time);
}

void EtalonAnimationSync::CMD_UpdateEtalonTime(float time) {
    _lastTimeUpdateCall = static_cast<float>(world().time().unscaledTime);
    TimeLoopUpdate.Invoke(time);
    Log::Info("Update client={0}  to time {1}", isClient(), time);
}

}  // namespace brisko
