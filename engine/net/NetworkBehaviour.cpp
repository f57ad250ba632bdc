/*
 * Carries a networked component's synchronised variables and its named remote calls. State goes
 * out through OnSerialize and comes back through OnDeserialize, which agree on variables by their
 * position in _syncVars. Calls pass a Dispatch method, which checks that this side may send them
 * and queues them with the manager, and arrive in the matching Receive method, which finds the
 * handler by name. Ownership, role and network id are asked of the NetworkIdentity on the same
 * game object; without one, the queries answer false, zero or none and nothing is sent.
 */
#include "engine/net/NetworkBehaviour.h"

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"

namespace brisko {

// The first search walks the object's components and keeps the result for later calls. A miss is
// not remembered, so an identity added afterwards is still found.
NetworkIdentity* NetworkBehaviour::identity() const {
    if (auto* id = _identity.get()) return id;
    for (auto& c : gameObject().components())
        if (auto* id = dynamic_cast<NetworkIdentity*>(c.get())) {
            _identity = Ref<NetworkIdentity>(id);
            return id;
        }
    return nullptr;
}
uint32_t NetworkBehaviour::netId() const {
    auto* id = identity();
    return id ? id->netId() : 0;
}
bool NetworkBehaviour::isServer() const {
    auto* id = identity();
    return id && id->isServer();
}
bool NetworkBehaviour::isClient() const {
    auto* id = identity();
    return id && id->isClient();
}
bool NetworkBehaviour::isOwned() const {
    auto* id = identity();
    return id && id->isOwned();
}
bool NetworkBehaviour::isLocalPlayer() const {
    auto* id = identity();
    return id && id->isLocalPlayer();
}
ConnectionId NetworkBehaviour::connectionToClient() const {
    auto* id = identity();
    return id ? id->connectionToClient() : kNoConnection;
}
NetworkManager* NetworkBehaviour::manager() const {
    auto* id = identity();
    return id ? id->manager() : nullptr;
}

void NetworkBehaviour::Fields(FieldVisitor& v) {
    bool clientToServer = syncDirection == SyncDirection::ClientToServer;
    v("syncDirectionClientToServer", clientToServer);
    // The visitor may have changed the bool, so the enum is set from it again after the visit.
    syncDirection = clientToServer ? SyncDirection::ClientToServer : SyncDirection::ServerToClient;
    v("syncInterval", syncInterval);
}

// The index returned is the variable's bit in the change mask and its place on the wire, so both
// ends must add the same variables in the same order. Only the pointer is kept: the variable has
// to live as long as it is used here.
size_t NetworkBehaviour::AddSyncVar(SyncVarBase* v) {
    if (_syncVars.size() >= 64) {
        Log::Error("A networked component has more than 64 synchronised variables; the rest are not sent");
        return 63;
    }
    _syncVars.push_back(v);
    return _syncVars.size() - 1;
}

void NetworkBehaviour::OnSerialize(NetWriter& w, bool initialState) {
    // The initial state has no mask, since the reader expects every variable in order.
    if (initialState) {
        for (auto* v : _syncVars) v->Write(w);
        return;
    }
    // Drops bits that belong to no variable, which the reader would refuse. With three variables
    // the limit is (1 << 3) - 1 = 7. 64 is handled apart because shifting a 64-bit value by 64 is
    // undefined.
    uint64_t mask = _dirtyBits & (_syncVars.size() >= 64 ? ~uint64_t{0} : ((uint64_t{1} << _syncVars.size()) - 1));
    w.WriteVarUInt(mask);
    // Dirty bits 101 send the mask 5, then variables 0 and 2. The bits are not cleared here.
    for (size_t i = 0; i < _syncVars.size(); ++i)
        if (mask & (uint64_t{1} << i)) _syncVars[i]->Write(w);
}

bool NetworkBehaviour::OnDeserialize(NetReader& r, bool initialState) {
    uint64_t mask = ~uint64_t{0};
    if (!initialState) {
        if (!r.ReadVarUInt(mask)) return false;
        // With three variables a mask of 8 leaves 1 after the shift and fails the reader.
        if (_syncVars.size() < 64 && (mask >> _syncVars.size()) != 0) return r.Fail();  // bits of no variable
    }
    // Everything is read before anything changes, so a bad message applies nothing.
    std::vector<SyncVarBase*> read;
    for (size_t i = 0; i < _syncVars.size(); ++i) {
        if (!(mask & (uint64_t{1} << i))) continue;
        if (!_syncVars[i]->ReadPending(r)) return false;
        read.push_back(_syncVars[i]);
    }
    // Applied only after the last read has succeeded, in the order the variables were added.
    for (auto* v : read) v->ApplyPending();
    // The server passes an owner's changes on to the other clients.
    if (!initialState && isServer() && syncDirection == SyncDirection::ClientToServer) SetSyncDirtyBits(mask);
    return true;
}

// The signature is compared because the arguments are written without type information. The
// pointer returned leads into the table and holds until that entry is removed.
const NetworkBehaviour::CallEntry* NetworkBehaviour::FindCall(const std::unordered_map<std::string, CallEntry>& table,
                                                              const std::string& name, std::type_index signature,
                                                              const char* kind) const {
    auto it = table.find(name);
    if (it == table.end()) {
        Log::Error("{0} {1} is not registered on {2}", kind, name, gameObject().name);
        return nullptr;
    }
    if (it->second.signature != signature) {
        Log::Error("{0} {1} on {2} was sent with other argument types than it was registered with", kind, name,
                   gameObject().name);
        return nullptr;
    }
    return &it->second;
}

// Checks on the sending side spare a pointless message and tell the caller why nothing happened;
// ReceiveCommand checks ownership again for itself.
void NetworkBehaviour::DispatchCommand(const CallEntry& e, const std::string& name, const NetWriter& args) {
    auto* id = identity();
    auto* mgr = manager();
    if (!id || id->netId() == 0 || !mgr || !id->isClient()) {
        Log::Warning("Command {0} on {1} not sent: the object is not spawned on a client", name, gameObject().name);
        return;
    }
    if (e.authority == CommandAuthority::Owner && !id->isOwned()) {
        Log::Warning("Command {0} on {1} not sent: this client does not own the object", name, gameObject().name);
        return;
    }
    if (id->isServer()) {  // a host's own client: the server is here
        // The handler runs before this call returns, reading straight from the caller's writer,
        // and takes the same path as a command from the network, with kLocalConnection as its
        // sender.
        NetReader r(args.data());
        ReceiveCommand(name, r, kLocalConnection);
        return;
    }
    mgr->QueueCommand(*this, name, args);
}

void NetworkBehaviour::DispatchRpc(const CallEntry& e, const std::string& name, const NetWriter& args,
                                   ConnectionId target) {
    auto* id = identity();
    auto* mgr = manager();
    if (!id || id->netId() == 0 || !mgr || !id->isServer()) {
        Log::Warning("Remote call {0} on {1} not sent: the object is not spawned on a server", name, gameObject().name);
        return;
    }
    mgr->QueueRpc(*this, name, args, target);
}

// False means an unknown name or a handler that reported failure.
bool NetworkBehaviour::ReceiveCommand(const std::string& name, NetReader& args, ConnectionId sender) {
    auto it = _commands.find(name);
    if (it == _commands.end()) return false;
    if (it->second.authority == CommandAuthority::Owner && connectionToClient() != sender) {
        TransportLog::WriteLimited("net-not-owner", LogLevel::Warning,
                                   Format("[Network] command {0} on object {1} refused: connection {2} does not own it",
                                          name, netId(), sender));
        // A refusal counts as handled, so the caller does not take it for a bad message; the
        // arguments stay unread.
        return true;
    }
    // Set around the invoke so that the handler can tell who sent the command, and put back to
    // none afterwards.
    _commandSender = sender;
    const bool ok = it->second.invoke(*this, args);
    _commandSender = kNoConnection;
    return ok;
}

// Unlike a command, a call arriving here has no owner to check; an unknown name gives false.
bool NetworkBehaviour::ReceiveRpc(const std::string& name, NetReader& args) {
    auto it = _rpcs.find(name);
    if (it == _rpcs.end()) return false;
    return it->second.invoke(*this, args);
}

}  // namespace brisko
