/*
 * Bounds the scene number when the fields are visited, numbers an object's networked components,
 * and clears the spawn state so that the identity counts as unspawned again.
 */
#include "engine/net/NetworkIdentity.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"

namespace brisko {

void NetworkIdentity::Fields(FieldVisitor& v) {
    int id = static_cast<int>(sceneId);
    v("sceneId", id);
    sceneId = id < 0 ? 0 : static_cast<uint32_t>(id);
}

void NetworkIdentity::CollectBehaviours() {
    _behaviours.clear();
    for (auto& c : gameObject().components())
        if (auto* b = dynamic_cast<NetworkBehaviour*>(c.get())) {
            // The index is one byte on the wire and clients refuse a spawn with more than 255
            // states, so indexes stop at 254.
            if (_behaviours.size() == 255) {
                Log::Error("{0} has more than 255 networked components; the rest are not networked", gameObject().name);
                break;
            }
            b->_index = static_cast<uint8_t>(_behaviours.size());
            _behaviours.push_back(b);
        }
}

void NetworkIdentity::Reset() {
    _netId = 0;
    _isServer = _isClient = _isOwned = _isPlayer = false;
    _startedClient = _startedServer = false;
    _owner = kNoConnection;
    _manager.reset();
}

}  // namespace brisko
