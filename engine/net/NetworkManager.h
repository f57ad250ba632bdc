// The network manager: starts and stops the server, the client or both (host), keeps the
// connections and the spawned objects, and moves state, commands and remote calls between
// them on one reliable, ordered channel.
//
// What it has for one peer leaves as one batch, stamped with the sender's clock: a client
// sends every frame, the server on its send beat (a pong at once); what arrives is handled
// in the network receive pass.
// A peer whose message cannot be read is disconnected; nothing else is affected.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/net/IdTable.h"
#include "engine/net/NetBuffer.h"
#include "engine/net/NetworkBehaviour.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/SnapshotInterpolation.h"
#include "engine/net/Transport.h"

namespace brisko {

enum class NetMessage : uint8_t {
    Spawn = 1,
    Destroy = 2,
    State = 3,
    Command = 4,
    Rpc = 5,
    Ping = 6,
    Pong = 7,
    Custom = 8,
    SceneChange = 9,  // server -> client: load this scene, then say Ready
    Ready = 10,       // client -> server: the online scene is loaded
    Refuse = 11,      // server -> client, then the close: why the connection is turned away
};

/// Registers NetworkManager and NetworkIdentity for scenes and templates.
void RegisterNetTypes();

class NetworkManager : public Component {
public:
    using SpawnHandler = std::function<GameObject*(World&)>;
    using ServerHandler = std::function<void(ConnectionId, NetReader&)>;
    using ClientHandler = std::function<void(NetReader&)>;

    NetworkManager();
    ~NetworkManager() override;

    // Scene settings.
    std::string networkAddress = "localhost";
    /// Where the server listens ("0.0.0.0": every interface).
    std::string serverBindAddress = "0.0.0.0";
    int port = 7777;  // 0: a free port (ServerPort() tells which)
    TemplateRef playerTemplate;
    /// Creates a player object from playerTemplate for every connection.
    bool autoCreatePlayer = true;
    int maxMessageSize = 256 * 1024;
    /// Seconds between the client's pings.
    float pingInterval = 2.0f;
    /// Seconds between state sends (0: every frame); also the send interval the playback
    /// timelines assume.
    float sendInterval = 0.0f;
    /// Players the server takes (a host's own client counts; 0: no cap). One more is sent a
    /// refusal ("server is full (N players)") and closed.
    int maxConnections = 0;
    /// Seconds of silence after which a peer counts as gone (0: never). The client's pings
    /// keep a quiet connection alive: it pings at least three times in this time.
    float peerTimeout = 6.0f;
    /// What one client may send the server a second, on the manager's clock (0: no limit):
    /// messages (a batch counts as one more) and bytes. A client over either is dropped.
    int maxMessagesPerSecond = 1000;
    int maxBytesPerSecond = 1024 * 1024;
    /// The transport's limits (the message size comes from maxMessageSize).
    TransportOptions transportLimits;
    /// Server: secure WebSockets from this certificate chain and private key (PEM files;
    /// both empty: plain). StartServer fails, and serverStartError() names the file, when
    /// they cannot be used.
    std::string serverTlsCertificate;
    std::string serverTlsKey;
    /// Client: connect with TLS, checking the server's certificate against the system's
    /// roots and clientTlsCaFile's (when set). A networkAddress of "wss://HOST" does too.
    bool clientUseTls = false;
    std::string clientTlsCaFile;
    /// Client: seconds it keeps trying to get back to a server it lost (a dropped link, a
    /// restart) before it gives up (0: it does not try). Tries wait reconnectFirstDelay,
    /// doubling up to reconnectMaxDelay, and each gives up after reconnectTryTimeout.
    /// A server that says no (Refused) or sent what could not be read is not tried again.
    float reconnectLimit = 0;
    float reconnectFirstDelay = 0.5f;
    float reconnectMaxDelay = 4.0f;
    float reconnectTryTimeout = 3.0f;
    /// The scene the server plays and switches every joining client to. Empty: no switch;
    /// a client is ready (gets the objects and its player) as soon as it connects.
    std::string onlineScene;
    /// The scene a client returns to when its connection ends (empty: it stays).
    std::string offlineScene;
    /// Keeps the manager's object across scene loads (a manager that switches scenes needs it).
    bool dontDestroyOnLoad = false;
    void Fields(FieldVisitor& v) override;

    // Starting and stopping.
    bool StartServer();
    /// Why the last StartServer failed (empty after a success).
    const std::string& serverStartError() const { return _serverStartError; }
    void StartClient();
    bool StartHost();
    void StopServer();
    void StopClient();
    void StopHost();
    bool isServer() const { return _serverActive; }
    bool isClient() const { return _clientActive; }
    bool isHost() const { return _serverActive && _clientActive && _clientIsLocal; }
    /// True from the start of StartHost: a server whose own client is on its way.
    bool isHostStarting() const { return _hostStarting || isHost(); }
    bool IsClientConnected() const;
    bool IsClientConnecting() const;
    /// Client: the server was lost and the client tries to get back (isClient() stays true).
    bool IsClientReconnecting() const { return _reconnecting; }
    /// Seconds since the server was lost (0 when not reconnecting).
    double ReconnectingSeconds() const { return _reconnecting ? LocalTime() - _reconnectSince : 0.0; }
    uint16_t ServerPort() const;
    /// Bytes the server has sent (every connection, since it started).
    uint64_t ServerBytesSent() const;

    // Connections (server side).
    std::vector<ConnectionId> Connections() const;
    std::string ConnectionAddress(ConnectionId id) const;
    void Disconnect(ConnectionId id);
    /// The sender's clock on the newest batch from the connection (server side).
    double RemoteTimestamp(ConnectionId id) const;
    /// The server's clock on the newest batch (client side).
    double ClientRemoteTimestamp() const { return _clientRemoteTime; }
    /// Round-trip time to the server, smoothed (client side; 0 before the first pong).
    double Rtt() const { return _rtt; }
    /// The local clock the manager stamps batches with.
    double LocalTime() const;
    /// Client side: playback clock on the server's timeline, fed by batch timestamps.
    const NetworkTimeline& clientTimeline() const { return _clientTimeline; }
    /// Server side: playback clock on a connection's timeline (null for no such connection).
    const NetworkTimeline* ServerTimeline(ConnectionId id) const;
    /// The send interval the timelines assume (at least one 60 Hz frame).
    double EffectiveSendInterval() const;

    // Objects.
    void RegisterTemplate(TemplatePtr tpl);
    void RegisterSpawnHandler(const std::string& name, SpawnHandler make);
    /// Client: which spawned objects this client makes (template name, network identity,
    /// owned by this client, a player object). An object it skips is never made here and
    /// the server's messages for it are ignored, as for an object already gone; a load
    /// client keeps its own player and leaves out everyone else's. Unset: every object.
    std::function<bool(const std::string& templateName, uint32_t netId, bool owned, bool player)> clientSpawnFilter;
    /// Server: creates the template's object and spawns it on every peer.
    GameObject* Spawn(const std::string& templateName, ConnectionId owner = kNoConnection,
                      std::optional<Vector3> position = {}, std::optional<Quaternion> rotation = {});
    /// Server: spawns an object made from a registered template (its identity names it).
    bool Spawn(GameObject* go, ConnectionId owner = kNoConnection);
    /// Server: spawns the object as the connection's player.
    bool AddPlayerForConnection(ConnectionId conn, GameObject* player);
    GameObject* PlayerOf(ConnectionId conn) const;
    /// Server side: the connection has loaded the online scene and gets the objects.
    bool IsReady(ConnectionId conn) const;
    /// The next start position of the scene's NetworkStartPositions, in turn (none: the origin).
    std::pair<Vector3, Quaternion> GetStartPosition();
    /// Destroys the object on every peer (at the end of the frame).
    void Destroy(GameObject* go);
    NetworkIdentity* FindIdentity(uint32_t netId) const;
    size_t SpawnedCount() const { return _spawned.size(); }
    /// The next identity number the server will give.
    uint32_t nextNetId() const { return _nextNetId; }

    // Plain messages by name, for what is not an object's state or call.
    void RegisterServerHandler(const std::string& name, ServerHandler fn) { _serverHandlers[name] = std::move(fn); }
    void RegisterClientHandler(const std::string& name, ClientHandler fn) { _clientHandlers[name] = std::move(fn); }
    void SendToServer(const std::string& name, const NetWriter& payload);
    void SendToClient(ConnectionId conn, const std::string& name, const NetWriter& payload);
    void SendToAll(const std::string& name, const NetWriter& payload);

    // Events (raised after the matching virtual reaction).
    Event<ConnectionId> serverConnected;
    Event<ConnectionId> serverDisconnected;
    Event<> clientConnected;
    Event<> clientDisconnected;
    /// The transport's client error: error kind and text. Raised once the client is down
    /// (isClient() is false), just before clientDisconnected, so a listener may try again.
    Event<TransportError, std::string> clientError;
    /// The server was lost and tries to get back begin (why, as text); then either
    /// clientReconnected (followed by clientConnected) or, past the limit, clientError
    /// and clientDisconnected as for any end.
    Event<std::string> clientReconnecting;
    Event<> clientReconnected;

    // Reactions a game's manager overrides.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnServerConnect(ConnectionId conn) {}
    /// The connection is ready (it has the online scene). Default: OnServerAddPlayer.
    virtual void OnServerReady(ConnectionId conn) { OnServerAddPlayer(conn); }
    /// Default: creates the player from playerTemplate (when autoCreatePlayer).
    virtual void OnServerAddPlayer(ConnectionId conn);
    /// Default: destroys the connection's objects.
    virtual void OnServerDisconnect(ConnectionId conn);
    virtual void OnClientConnect() {}
    /// The client loaded the scene the server asked for and told it so.
    virtual void OnClientSceneChanged() {}
    virtual void OnClientDisconnect() {}
    virtual void OnClientError(TransportError error, const std::string& text) {}

    // Frame loop (called by the world's network system).
    void NetworkReceive();
    void NetworkSend();
    void ObjectDestroyed(GameObject& go);

    // Used by NetworkBehaviour.
    void QueueCommand(NetworkBehaviour& b, const std::string& name, const NetWriter& args);
    void QueueRpc(NetworkBehaviour& b, const std::string& name, const NetWriter& args, ConnectionId target);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    friend struct NetworkManagerProbe;  // fuzz targets feed batches without sockets
    struct Connection {
        ConnectionId id = kNoConnection;
        std::vector<uint8_t> batch;  // room for the stamp, then the messages waiting to go
        double remoteTime = 0;
        Ref<GameObject> player;
        NetworkTimeline timeline;
        double lastHeard = 0;   // local time of the newest batch
        double messageTokens = 0;
        double byteTokens = 0;
        double lastTokenTime = 0;
        bool dropping = false;  // its close is on its way
        bool ready = false;  // has the online scene; objects and player go to it
        bool urgent = false;  // its batch leaves this frame, not on the beat
        bool flushPending = false;  // this beat's write is still to go, at flushAt
        double flushAt = 0;
        uint32_t stateNetId = 0;  // the object its last state was for
        Ref<NetworkIdentity> stateObject;
        SharedRuns states;  // the beat's states for it: runs of the shared block, not copied
        double statesTakenAt = -1;  // the beat its batch carries states of (-1: none)
    };
    NetWriter _stateWriter;
    struct StateEntry {
        size_t begin = 0, end = 0;  // in _stateBlock
    };

    void SetUpServerTransport();
    void ServerReady(ConnectionId id);
    void SendSceneChange(ConnectionId id);
    void SceneLoaded(Scene* scene);
    bool ActiveSceneIs(const std::string& name);
    void ReturnToOfflineScene();
    void SetUpClientTransport();
    void ServerConnected(ConnectionId id);
    void ServerDisconnected(ConnectionId id);
    void ServerData(ConnectionId id, std::span<const uint8_t> data);
    void ClientConnected();
    void ClientDisconnected();
    void ConnectClientTransport(bool retry);
    bool ScheduleReconnect(const std::optional<std::pair<TransportError, std::string>>& error);
    void ClientData(std::span<const uint8_t> data);
    bool HandleServerMessage(Connection& c, NetMessage type, NetReader& r);
    bool HandleClientMessage(NetMessage type, NetReader& r);
    void DropPeer(ConnectionId id, const std::string& why);
    void DropServer(const std::string& why, TransportError error = TransportError::InvalidData);
    void Refuse(ConnectionId id, const std::string& why);
    void CheckLiveness();
    bool Spend(Connection& c, double messages, double bytes);
    double KeepAliveInterval() const;

    void Queue(std::vector<uint8_t>& batch, NetMessage type, const NetWriter& payload, ConnectionId to,
               Connection* c = nullptr);
    void QueueToConnection(ConnectionId to, NetMessage type, const NetWriter& payload);
    void QueueTo(Connection& c, NetMessage type, const NetWriter& payload);
    void QueueToServer(NetMessage type, const NetWriter& payload);
    /// stamp: the sender's clock written on the batch (below 0: now).
    void FlushBatch(std::vector<uint8_t>& batch, ConnectionId to, SharedRuns* shared = nullptr, double stamp = -1);
    // A batch with a beat's states is stamped with that beat, though it may leave a frame or
    // two later: the stamp dates the poses it carries, and playback goes by it.
    void FlushConnection(Connection& c) { FlushBatch(c.batch, c.id, &c.states, std::exchange(c.statesTakenAt, -1)); }
    /// Adds bytes to a batch: sent first when they would take it over the frame limit.
    void Append(std::vector<uint8_t>& batch, ConnectionId to, std::span<const uint8_t> a, std::span<const uint8_t> b = {},
                Connection* c = nullptr);
    NetWriter SpawnMessage(NetworkIdentity& id, ConnectionId to);
    void SendSpawn(NetworkIdentity& id, ConnectionId to);
    void SpawnObservedObjects(ConnectionId to);
    void SpawnSceneObjects();
    bool SpawnInternal(GameObject* go, ConnectionId owner, bool isPlayer);
    GameObject* Create(const std::string& templateName, std::optional<Vector3> position,
                       std::optional<Quaternion> rotation);
    void StartClientOn(NetworkIdentity& id, bool owned, bool player);
    void StopClientOn(NetworkIdentity& id);
    /// keepScene: scene objects stay active (a client that reconnects stays in its scene).
    void ClearClientObjects(bool keepScene = false);
    void ClearServerObjects();
    void SendStates();
    void AssignFlushFrames(double now);
    void AppendStates(Connection& c, size_t first, size_t last);

    TransportOptions Options() const;
    size_t MessageLimit() const;

    std::unique_ptr<WebSocketServer> _server;
    std::string _serverStartError;
    std::unique_ptr<WebSocketClient> _client;
    bool _serverActive = false;
    bool _clientActive = false;
    bool _clientIsLocal = false;
    bool _clientConnectedRaised = false;
    std::map<ConnectionId, Connection> _connections;
    // The same connections by number, for the lookups of every message and every player's
    // step: one probe where the tree walks nine cold nodes. Kept with _connections by
    // AddConnection, EraseConnection and ClearConnections.
    IdTable<Connection*> _connectionIndex;
    Connection* FindConnection(ConnectionId id) {
        Connection** c = _connectionIndex.find(id);
        return c ? *c : nullptr;
    }
    const Connection* FindConnection(ConnectionId id) const { return const_cast<NetworkManager*>(this)->FindConnection(id); }
    Connection& AddConnection(ConnectionId id);
    void EraseConnection(ConnectionId id);
    void ClearConnections();
    // The connections in id order, for the walks every frame makes over all of them: a
    // flat list instead of the tree's node to node steps. Made again after any change.
    std::vector<Connection*> _connectionList;
    bool _connectionListStale = true;
    const std::vector<Connection*>& ConnectionList();
    std::vector<uint8_t> _toServer;  // as a connection's batch
    std::map<uint32_t, Ref<NetworkIdentity>> _spawned;
    std::unordered_map<std::string, TemplatePtr> _templates;
    std::unordered_map<std::string, SpawnHandler> _spawnHandlers;
    std::unordered_map<std::string, ServerHandler> _serverHandlers;
    std::unordered_map<std::string, ClientHandler> _clientHandlers;
    uint32_t _nextNetId = 1;
    double _clientRemoteTime = 0;
    NetworkTimeline _clientTimeline;
    double _nextStateSend = 0;
    double _nextLivenessCheck = 0;
    // The beat's states, each a whole message, and which of them are which client's own.
    std::shared_ptr<std::vector<uint8_t>> _stateBlock;  // shared by the frames that carry it
    std::vector<StateEntry> _stateEntries;
    std::vector<std::pair<ConnectionId, size_t>> _ownStates;
    double _rtt = 0;
    bool _reconnecting = false;
    bool _clientWasConnected = false;  // reached the server since StartClient
    double _reconnectSince = 0;
    double _nextReconnect = 0;
    int _reconnectTries = 0;
    std::string _reconnectWhy;
    double _serverClockOffset = 0;  // local clock minus the server's (client side)
    bool _hasServerClock = false;
    double _nextPing = 0;
    double _clientLastHeard = 0;
    std::optional<std::pair<TransportError, std::string>> _pendingError;
    std::vector<std::unique_ptr<WebSocketClient>> _retiredClients;
    std::vector<std::unique_ptr<WebSocketServer>> _retiredServers;
    bool _destroyObjectsOnStop = true;
    int _pongs = 0;
    bool _serverSceneLoading = false;  // the server waits for its online scene
    bool _hostClientPending = false;   // a host's own client joins once the scene is there
    bool _hostStarting = false;
    std::string _clientPendingScene;   // the scene the server asked this client to load
    size_t _nextStartPosition = 0;
};

}  // namespace brisko
