// A networked component: synchronised variables, commands (client -> server) and remote
// calls (server -> clients), all on the object's NetworkIdentity.
//
//   class Chat : public NetworkBehaviour {
//   public:
//       Chat() {
//           RegisterCommand("CmdSend", &Chat::CmdSend, CommandAuthority::Anyone);
//           RegisterRpc("RpcReceive", &Chat::RpcReceive);
//       }
//       SyncVar<int> playercount{this, 0, &Chat::OnCountChanged};  // bit 1
//   ...
//       SendCommand("CmdSend", text, netId());
//
// Variables take their change-mask bit from their declaration order. A change handler runs
// with (old, new) on every copy that receives the change; a local write runs it only in a
// host (server and client in one process).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/net/NetBuffer.h"
#include "engine/net/Transport.h"

namespace brisko {

class NetworkIdentity;
class NetworkManager;
class NetworkBehaviour;

/// Which side writes a behaviour's synchronised state.
enum class SyncDirection { ServerToClient, ClientToServer };

/// Who may send a command.
enum class CommandAuthority { Owner, Anyone };

inline constexpr ConnectionId kNoConnection = -1;
inline constexpr ConnectionId kLocalConnection = 0;  // a host's own client

class SyncVarBase {
public:
    virtual ~SyncVarBase() = default;
    virtual void Write(NetWriter& w) const = 0;
    /// Reads into a pending value; Apply makes it current (runs the handler when it changed).
    virtual bool ReadPending(NetReader& r) = 0;
    virtual void ApplyPending() = 0;
};

class NetworkBehaviour : public Component {
public:
    NetworkIdentity* identity() const;
    uint32_t netId() const;
    bool isServer() const;
    bool isClient() const;
    /// The copy on the client that owns the object.
    bool isOwned() const;
    /// The owned copy that is its connection's player object.
    bool isLocalPlayer() const;
    /// Server side: the owning connection, or kNoConnection.
    ConnectionId connectionToClient() const;
    NetworkManager* manager() const;

    SyncDirection syncDirection = SyncDirection::ServerToClient;
    /// Seconds between state sends (0: every frame that has a change).
    float syncInterval = 0.0f;
    void Fields(FieldVisitor& v) override;

    // Lifecycle on the network.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnStartLocalPlayer() {}
    virtual void OnStopLocalPlayer() {}

    /// State of this behaviour: the full state for a joining client, or the variables
    /// changed since the last send (a 64-bit mask, then their values in order).
    virtual void OnSerialize(NetWriter& w, bool initialState);
    /// False when the data is malformed or refused (nothing is applied then).
    virtual bool OnDeserialize(NetReader& r, bool initialState);

    uint64_t syncDirtyBits() const { return _dirtyBits; }
    void SetSyncDirtyBits(uint64_t bits) { _dirtyBits |= bits; }
    /// Marks the whole state for sending.
    void SetDirty() { _dirtyBits = ~uint64_t{0}; }
    void ClearDirtyBits() { _dirtyBits = 0; }
    /// Whether a local write of a variable runs its change handler here.
    bool RunsHooksOnLocalWrite() const { return isServer() && isClient(); }
    /// The connection whose command is being handled (server side), else kNoConnection.
    ConnectionId commandSender() const { return _commandSender; }

    // Sending.
    template <class... A>
    void SendCommand(const std::string& name, const A&... args) {
        if (auto* e = FindCall(_commands, name, CallSignature<A...>(), "command")) {
            NetWriter w;
            NetWriteAll(w, args...);
            DispatchCommand(*e, name, w);
        }
    }
    template <class... A>
    void SendRpc(const std::string& name, const A&... args) {
        if (auto* e = FindCall(_rpcs, name, CallSignature<A...>(), "remote call")) {
            NetWriter w;
            NetWriteAll(w, args...);
            DispatchRpc(*e, name, w, kNoConnection);
        }
    }
    /// A remote call to one connection alone.
    template <class... A>
    void SendTargetRpc(ConnectionId target, const std::string& name, const A&... args) {
        if (auto* e = FindCall(_rpcs, name, CallSignature<A...>(), "remote call")) {
            NetWriter w;
            NetWriteAll(w, args...);
            DispatchRpc(*e, name, w, target);
        }
    }

    // Receiving (the network manager's side). False: malformed.
    bool ReceiveCommand(const std::string& name, NetReader& args, ConnectionId sender);
    bool ReceiveRpc(const std::string& name, NetReader& args);

protected:
    template <class C, class... A>
    void RegisterCommand(const std::string& name, void (C::*fn)(A...),
                         CommandAuthority authority = CommandAuthority::Owner) {
        _commands[name] = MakeCall<C, A...>(fn, authority);
    }
    template <class C, class... A>
    void RegisterRpc(const std::string& name, void (C::*fn)(A...)) {
        _rpcs[name] = MakeCall<C, A...>(fn, CommandAuthority::Anyone);
    }

private:
    template <class T>
    friend class SyncVar;
    friend class NetworkManager;
    friend class NetworkIdentity;

    struct CallEntry {
        std::type_index signature = typeid(void);
        CommandAuthority authority = CommandAuthority::Owner;
        std::function<bool(NetworkBehaviour&, NetReader&)> invoke;
    };
    template <class... A>
    static std::type_index CallSignature() {
        return typeid(std::tuple<NetArgT<A>...>);
    }
    template <class C, class... A>
    static CallEntry MakeCall(void (C::*fn)(A...), CommandAuthority authority) {
        CallEntry e;
        e.signature = CallSignature<A...>();
        e.authority = authority;
        e.invoke = [fn](NetworkBehaviour& self, NetReader& r) {
            std::tuple<NetArgT<A>...> args;
            if (!NetReadTuple(r, args) || !r.AtEnd()) return false;
            std::apply([&](auto&... a) { (static_cast<C&>(self).*fn)(a...); }, args);
            return true;
        };
        return e;
    }
    const CallEntry* FindCall(const std::unordered_map<std::string, CallEntry>& table, const std::string& name,
                              std::type_index signature, const char* kind) const;
    void DispatchCommand(const CallEntry& e, const std::string& name, const NetWriter& args);
    void DispatchRpc(const CallEntry& e, const std::string& name, const NetWriter& args, ConnectionId target);
    size_t AddSyncVar(SyncVarBase* v);

    std::vector<SyncVarBase*> _syncVars;
    std::unordered_map<std::string, CallEntry> _commands;
    std::unordered_map<std::string, CallEntry> _rpcs;
    uint64_t _dirtyBits = 0;
    double _lastSyncTime = -1e9;
    ConnectionId _commandSender = kNoConnection;
    uint8_t _index = 0;  // position among the identity's behaviours
    mutable Ref<NetworkIdentity> _identity;  // found once: asked for many times a frame
};

/// A synchronised variable of a NetworkBehaviour (at most 64 per behaviour).
template <class T>
class SyncVar : public SyncVarBase {
public:
    using Hook = std::function<void(const T& oldValue, const T& newValue)>;

    SyncVar(NetworkBehaviour* owner, T initial = T{}) : _owner(owner), _value(std::move(initial)) {
        _bit = owner->AddSyncVar(this);
    }
    template <class C>
    SyncVar(NetworkBehaviour* owner, T initial, void (C::*hook)(const T&, const T&))
        : SyncVar(owner, std::move(initial)) {
        _hook = [owner, hook](const T& o, const T& n) { (static_cast<C*>(owner)->*hook)(o, n); };
    }
    SyncVar(const SyncVar&) = delete;
    SyncVar& operator=(const SyncVar&) = delete;

    const T& get() const { return _value; }
    const T& operator*() const { return _value; }
    const T* operator->() const { return &_value; }
    operator const T&() const { return _value; }

    /// Stores and marks the variable changed (nothing when the value is equal).
    SyncVar& operator=(const T& v) {
        Set(v);
        return *this;
    }
    void Set(const T& v) {
        if (_value == v) return;
        T old = std::move(_value);
        _value = v;
        _owner->SetSyncDirtyBits(uint64_t{1} << _bit);
        if (_hook && _owner->RunsHooksOnLocalWrite()) _hook(old, _value);
    }
    void SetHook(Hook hook) { _hook = std::move(hook); }
    /// Values from peers that fail the check are refused (the message counts as malformed).
    void SetValidator(std::function<bool(const T&)> check) { _validate = std::move(check); }

    void Write(NetWriter& w) const override { NetCodec<T>::Write(w, _value); }
    bool ReadPending(NetReader& r) override {
        T v{};
        if (!NetCodec<T>::Read(r, v)) return false;
        if (_validate ? !_validate(v) : !DefaultCheck(v)) return r.Fail();
        _pending = std::move(v);
        return true;
    }
    void ApplyPending() override {
        if (_pending == _value) return;
        T old = std::move(_value);
        _value = std::move(_pending);
        if (_hook) _hook(old, _value);
    }

private:
    // Non-finite numbers from a peer are refused unless a validator says otherwise.
    static bool DefaultCheck(const T& v) { return IsSaneNetValue(v); }
    NetworkBehaviour* _owner;
    T _value;
    T _pending{};
    size_t _bit = 0;
    Hook _hook;
    std::function<bool(const T&)> _validate;
};

}  // namespace brisko
