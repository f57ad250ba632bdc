// The reference clock of scene animations on a game server: the server announces a time
// value and every client replays its synchronised animators' current states at it.
#pragma once

#include "engine/core/Event.h"
#include "engine/net/NetworkBehaviour.h"

namespace brisko {

class EtalonAnimationSync : public NetworkBehaviour {
public:
    /// The reference of the running scene (the newest one created).
    static Ref<EtalonAnimationSync> Instance;

    EtalonAnimationSync();

    /// Raised on each client with the announced time value.
    Event<float> TimeLoopUpdate;
    /// The unscaled clock (seconds) when the last announcement arrived.
    float LastTimeUpdateCall() const { return _lastTimeUpdateCall; }

    /// For the scene to call on the server: announces time to every client.
    void UpdateEtalonTime(float time);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void CMD_UpdateEtalonTime(float time);
    float _lastTimeUpdateCall = 0;
};

}  // namespace brisko
