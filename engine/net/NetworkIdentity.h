// The network identity of an object: its number (u32 from 1, never reused by a manager),
// its owner, and the networked components on the same object, in component order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/net/NetworkBehaviour.h"

namespace brisko {

class NetworkIdentity : public Component {
public:
    uint32_t netId() const { return _netId; }
    bool isServer() const { return _isServer; }
    bool isClient() const { return _isClient; }
    bool isOwned() const { return _isOwned; }
    bool isLocalPlayer() const { return _isOwned && _isPlayer; }
    /// Server side: the owning connection, or kNoConnection.
    ConnectionId connectionToClient() const { return _owner; }
    NetworkManager* manager() const { return _manager.get(); }
    /// The template the object was spawned from (empty for scene objects).
    const std::string& templateName() const { return _templateName; }
    void SetTemplateName(std::string name) { _templateName = std::move(name); }
    /// Non-zero for an object placed in a scene: the server and the clients find it by
    /// this number instead of creating it.
    uint32_t sceneId = 0;

    const std::vector<NetworkBehaviour*>& behaviours() const { return _behaviours; }

    void Fields(FieldVisitor& v) override;

private:
    friend class NetworkManager;
    void CollectBehaviours();
    void Reset();

    uint32_t _netId = 0;
    bool _isServer = false;
    bool _isClient = false;
    bool _isOwned = false;
    bool _isPlayer = false;
    bool _startedClient = false;
    bool _startedServer = false;
    ConnectionId _owner = kNoConnection;
    Ref<NetworkManager> _manager;
    std::string _templateName;
    std::vector<NetworkBehaviour*> _behaviours;
};

}  // namespace brisko
