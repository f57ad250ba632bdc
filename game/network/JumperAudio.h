// A networked object the local player owns that removes itself a while after it was made
// (a bouncer's sound): the owning client asks the server to destroy it for every peer.
#pragma once

#include "engine/core/Engine.h"
#include "engine/net/NetworkBehaviour.h"

namespace brisko {

class JumperAudio : public NetworkBehaviour {
public:
    JumperAudio();
    void Fields(FieldVisitor& v) override;
    /// Asks the server to destroy obj for all peers (client side).
    void DestroyObject(GameObject* obj);

protected:
    void FixedUpdate() override;

private:
    void CmdDestroyObject(uint32_t obj);

    float _despawnTime = 2.0f;
    float _despawnTimeCur = 0.0f;
};

}  // namespace brisko
