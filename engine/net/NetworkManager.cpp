/*
 * Keeps networked objects alike on a server and its clients, driven by one receive and one send
 * pass a frame. The server spawns objects under numbers, and both sides file them in _spawned and
 * address messages to them by number. Calls and changed states gather in a batch per peer, which
 * leaves as one stamped frame; incoming frames are cut into messages and handed to the object's
 * components. A host is a server whose own client is a connection without a transport. A remote
 * client gets objects only after it is ready. Handlers may stop or drop things midway, so lookups
 * are repeated after callbacks.
 */
#include "engine/net/NetworkManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Fields.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/NetworkStartPosition.h"
#include "engine/net/NetworkTransform.h"
#include "engine/net/NetworkTransformReliableFixed.h"

namespace brisko {

namespace {

// A batch that is not empty already holds these bytes at its front, so message bytes start at
// offset 8 and size checks must count them.
constexpr size_t kBatchHeader = 8;  // the sender's clock (double)
// The server's writes are spread over a beat's three frames. The beat's own frame also
// builds every client's states, which costs about a tenth of the writes: it takes at most
// six writes in twenty and the two frames after it seven each.
constexpr int kFlushFrames = 3;
constexpr size_t kFlushShares[kFlushFrames] = {6, 7, 7};
// Twenty shares: the modulus for the table below and the divisor for the room counts in
// AssignFlushFrames.
constexpr size_t kFlushShareTotal = kFlushShares[0] + kFlushShares[1] + kFlushShares[2];
// A client not heard from yet takes its frame by number, in turn, so that a handful of
// them is spread as well.
constexpr uint8_t kFlushFrameOfShare[kFlushShareTotal] = {0, 1, 2, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
// The cast to unsigned keeps a negative id from giving a negative index. Id 23 takes share 3,
// which is frame 1.
constexpr int FlushFrame(ConnectionId id) { return kFlushFrameOfShare[static_cast<unsigned>(id) % kFlushShareTotal]; }
// The bound for names read from the wire on both sides: calls, templates, scenes and custom
// messages.
constexpr size_t kMaxNameLength = 128;
// Refuse cuts its text to this and the client reads with the same bound, so the two uses must stay
// equal.
constexpr size_t kMaxReasonLength = 256;

// Drives the world's network managers from the frame loop.
class NetworkSystem : public WorldSystem {
public:
    void Add(NetworkManager* m) { _managers.emplace_back(m); }
    // The loop runs over the copy that Alive returns, so a manager added by a callback does not
    // disturb it.
    void NetworkReceive(World&) override {
        for (auto& m : Alive()) m->NetworkReceive();
    }
    void NetworkSend(World&) override {
        for (auto& m : Alive()) m->NetworkSend();
    }
    // Each manager is told of each destroyed object and decides for itself whether the object is
    // one of its own.
    void ObjectDestroyed(World&, GameObject& go) override {
        for (auto& m : Alive()) m->ObjectDestroyed(go);
    }

private:
    // Drops the managers that are gone, then returns the list by value so callers can loop while
    // _managers changes.
    std::vector<Ref<NetworkManager>> Alive() {
        std::erase_if(_managers, [](const Ref<NetworkManager>& m) { return !m; });
        return _managers;
    }
    std::vector<Ref<NetworkManager>> _managers;
};

// The first identity in component order, or null when the object has none.
NetworkIdentity* IdentityOn(GameObject& go) {
    for (auto& c : go.components())
        if (auto* id = dynamic_cast<NetworkIdentity*>(c.get())) return id;
    return nullptr;
}

void NetLog(LogLevel level, const std::string& text) { TransportLog::Write(level, "[Network] " + text); }
// Lines a peer can cause once per message: a few a second at most.
void NetLogLimited(std::string_view key, LogLevel level, const std::string& text) {
    TransportLog::WriteLimited(key, level, "[Network] " + text);
}

}  // namespace

// The strings are the keys the types are registered under, apart from their C++ names: renaming a
// class need not change its string.
void RegisterNetTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<NetworkIdentity>("NetworkIdentity");
    r.Register<NetworkManager>("NetworkManager");
    r.Register<NetworkStartPosition>("NetworkStartPosition");
    r.Register<NetworkTransform>("NetworkTransform");
    r.Register<NetworkTransformReliableFixed>("NetworkTransformReliableFixed");
}

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

// The TLS settings and transportLimits that Options() reads are not visited here, so a
// FieldVisitor does not carry them.
void NetworkManager::Fields(FieldVisitor& v) {
    v("networkAddress", networkAddress);
    v("serverBindAddress", serverBindAddress);
    v("port", port);
    v("playerTemplate", playerTemplate);
    v("autoCreatePlayer", autoCreatePlayer);
    v("maxMessageSize", maxMessageSize);
    v("pingInterval", pingInterval);
    v("sendInterval", sendInterval);
    v("maxConnections", maxConnections);
    v("peerTimeout", peerTimeout);
    v("maxMessagesPerSecond", maxMessagesPerSecond);
    v("maxBytesPerSecond", maxBytesPerSecond);
    v("reconnectLimit", reconnectLimit);
    v("reconnectFirstDelay", reconnectFirstDelay);
    v("reconnectMaxDelay", reconnectMaxDelay);
    v("reconnectTryTimeout", reconnectTryTimeout);
    v("onlineScene", onlineScene);
    v("offlineScene", offlineScene);
    v("dontDestroyOnLoad", dontDestroyOnLoad);
}

void NetworkManager::Awake() {
    // One NetworkSystem serves all managers of a world; the first manager to wake adds it and
    // later ones join it.
    auto* sys = world().GetSystem<NetworkSystem>();
    if (!sys) sys = world().AddSystem(std::make_unique<NetworkSystem>());
    sys->Add(this);
    world().sceneManager().sceneLoaded.AddListener(this, [this](Scene* scene) { SceneLoaded(scene); });
    if (dontDestroyOnLoad) world().DontDestroyOnLoad(&gameObject());
}

bool NetworkManager::ActiveSceneIs(const std::string& name) { return world().activeScene().name() == name; }

// Finishes what had to wait for a scene. The server half and the client half each act only on the
// scene they asked for; other loads pass by.
void NetworkManager::SceneLoaded(Scene* scene) {
    if (!scene) return;
    if (_serverActive && _serverSceneLoading && scene->name() == onlineScene) {
        // Cleared before StartHost below, which would otherwise put the local client off again.
        _serverSceneLoading = false;
        SpawnSceneObjects();
        // Those who joined during the load were told nothing by ServerConnected; they get the
        // scene name now. Objects follow when they answer Ready.
        for (auto& [id, c] : _connections)
            if (!c.ready && id != kLocalConnection) SendSceneChange(id);
        // The flag is taken down first, then StartHost runs a second time: StartServer returns
        // true at once as the server is active, and the local client joins.
        if (std::exchange(_hostClientPending, false)) StartHost();
    }
    if (_clientActive && !_clientIsLocal && !_clientPendingScene.empty() && scene->name() == _clientPendingScene) {
        _clientPendingScene.clear();
        // Ready goes out only now because the server answers it with the spawns, and spawns of
        // scene objects are matched against the objects of the loaded scene.
        QueueToServer(NetMessage::Ready, NetWriter{});
        OnClientSceneChanged();
    }
}

// Does nothing while the manager is being destroyed, when no offline scene is set, or when that
// scene is already the active one.
void NetworkManager::ReturnToOfflineScene() {
    if (!_destroyObjectsOnStop || offlineScene.empty() || ActiveSceneIs(offlineScene)) return;
    world().sceneManager().LoadScene(offlineScene);
}

void NetworkManager::OnDestroy() {
    // The objects go with their scene; only the connections end here.
    _destroyObjectsOnStop = false;
    // Fits a server, a client or a host, since each stop returns at once when its side is not
    // running.
    StopHost();
}

// Unscaled, so slowing or pausing game time does not stretch timeouts, token refills or send
// beats.
double NetworkManager::LocalTime() const { return gameObject().world().time().unscaledTime; }

// At least a sixtieth of a second, for the timelines only: a sendInterval of 0 gives them 1/60,
// while NetworkSend still uses the raw value and sends states every frame.
double NetworkManager::EffectiveSendInterval() const { return std::max(static_cast<double>(sendInterval), 1.0 / 60.0); }

namespace {
TimelineSettings TimelineFor(double sendInterval) {
    TimelineSettings t;
    t.sendInterval = sendInterval;
    return t;
}
}  // namespace

// Null for an unknown connection. The pointer leads into the connection's own entry, so it must
// not be kept past the connection's end.
const NetworkTimeline* NetworkManager::ServerTimeline(ConnectionId id) const {
    const Connection* c = FindConnection(id);
    return c ? &c->timeline : nullptr;
}

// The floor of 1024 also keeps a zero or negative setting from turning into a huge size_t.
size_t NetworkManager::MessageLimit() const { return static_cast<size_t>(std::max(maxMessageSize, 1024)); }

// Starts from transportLimits, but the message size is always replaced by MessageLimit(), so the
// transport and the batching agree on the largest frame. Server and client take the same struct
// and each has its own TLS fields in it.
TransportOptions NetworkManager::Options() const {
    TransportOptions o = transportLimits;
    o.maxMessageSize = MessageLimit();
    o.tlsCertificateFile = serverTlsCertificate;
    o.tlsKeyFile = serverTlsKey;
    o.useTls = clientUseTls;
    o.tlsCaFile = clientTlsCaFile;
    return o;
}

// --- starting and stopping ---------------------------------------------------------

bool NetworkManager::StartServer() {
    // Success for a server already running; StartHost counts on this when it is called again.
    if (_serverActive) return true;
    _serverStartError.clear();
    // Port 0 passes here, though StartClient refuses it; ServerPort() reports the port the
    // transport holds.
    if (port < 0 || port > 65535) {
        _serverStartError = Format("port {0} is out of range", port);
        NetLog(LogLevel::Error, _serverStartError);
        return false;
    }
    if (_server) _retiredServers.push_back(std::move(_server));  // this may run inside its poll
    _server = std::make_unique<WebSocketServer>(Options());
    // The callbacks are set before Start, so no event can come up without a receiver.
    _server->onConnected = [this](ConnectionId id) { ServerConnected(id); };
    _server->onDisconnected = [this](ConnectionId id) { ServerDisconnected(id); };
    _server->onData = [this](ConnectionId id, std::span<const uint8_t> d) { ServerData(id, d); };
    if (!_server->Start(static_cast<uint16_t>(port), serverBindAddress)) {
        _serverStartError = _server->StartError();
        // A failed start leaves no transport behind and _serverActive false; the reason stays in
        // _serverStartError.
        _server.reset();
        return false;
    }
    // Set before the scene objects are spawned, because SpawnInternal refuses while the server is
    // not active.
    _serverActive = true;
    if (!onlineScene.empty() && !ActiveSceneIs(onlineScene)) {
        // Scene objects are spawned once the online scene is there; joiners wait for it.
        _serverSceneLoading = true;
        // _serverSceneLoading is already up here, so SceneLoaded recognises the load however soon
        // it ends.
        world().sceneManager().LoadScene(onlineScene);
    } else {
        SpawnSceneObjects();
    }
    // Runs even while the online scene is still loading, so scene objects may not be spawned yet
    // at this point.
    OnStartServer();
    return true;
}

void NetworkManager::StartClient() {
    if (_clientActive) return;
    if (port <= 0 || port > 65535) {
        NetLog(LogLevel::Error, Format("port {0} is out of range", port));
        return;
    }
    _clientActive = true;
    _clientIsLocal = false;
    // Until ClientConnected sets this, a failure is final: ScheduleReconnect only goes after a
    // server that was once reached.
    _clientWasConnected = false;
    _reconnecting = false;
    _clientPendingScene.clear();
    ConnectClientTransport(false);
}

// Sets up a fresh transport for a first connection or a retry. Everything measured on the last
// connection is forgotten, as the new one may have another delay and another server clock.
void NetworkManager::ConnectClientTransport(bool retry) {
    _clientRemoteTime = 0;
    _clientTimeline = NetworkTimeline(TimelineFor(EffectiveSendInterval()));
    _rtt = 0;
    _pongs = 0;
    // With this false, the next pong sets the clock offset outright instead of blending it with
    // the old one.
    _hasServerClock = false;
    _pendingError.reset();
    // A retry from a client-error listener runs inside the old client's poll: the old
    // client is released at the next receive pass.
    if (_client) _retiredClients.push_back(std::move(_client));
    // An address may carry its scheme (a listed server's "wss://host"): wss turns TLS on.
    std::string host = networkAddress;
    TransportOptions options = Options();
    // A retry may only shorten the handshake wait: with 10 s set and a try limit of 3 s it waits 3
    // s, with 2 s set it stays at 2 s.
    if (retry && reconnectTryTimeout > 0)
        options.handshakeTimeout = std::min(options.handshakeTimeout, static_cast<double>(reconnectTryTimeout));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    if (host.rfind("wss://", 0) == 0) {
        host.erase(0, 6);
        options.useTls = true;
    } else if (host.rfind("ws://", 0) == 0) {
        // Only the scheme is cut off here; useTls stays as clientUseTls set it.
        host.erase(0, 5);
    }
    _client = std::make_unique<WebSocketClient>(options);
    _client->onConnected = [this] { ClientConnected(); };
    _client->onDisconnected = [this] { ClientDisconnected(); };
    // The error is only kept here. ClientDisconnected takes it up, decides by its kind whether to
    // retry, and reports it if the client goes down.
    _client->onError = [this](TransportError e, const std::string& text) { _pendingError = {e, text}; };
    _client->onData = [this](std::span<const uint8_t> d) { ClientData(d); };
    // Once per StartClient and not per retry, and before Connect, so handlers registered in the
    // hook are there before the first message.
    if (!retry) OnStartClient();
    _client->Connect(host, static_cast<uint16_t>(port));
}

// Starts the server, then joins a local client to it without a transport. When the online scene
// has to load first, the call ends half way and SceneLoaded calls it again to do the rest.
bool NetworkManager::StartHost() {
    _hostStarting = true;
    const bool started = StartServer();
    if (!started) _hostStarting = false;
    if (!started) return false;
    // A client that is already running, local or remote, is left as it is.
    if (_clientActive) return true;
    if (_serverSceneLoading) {
        _hostClientPending = true;  // the local client joins in the online scene
        return true;
    }
    _clientActive = true;
    _clientIsLocal = true;
    OnStartClient();
    // The local client is connection 0 of its own server and sees every object as it is.
    Connection& local = AddConnection(kLocalConnection);
    local.id = kLocalConnection;
    // Ready from the start: the local client shares the server's scene, so no scene message or
    // Ready answer is needed.
    local.ready = true;
    // Objects spawned before the local client joined, such as the scene's, get their client
    // callbacks here; later ones get them in SpawnInternal.
    for (auto& [netId, ref] : _spawned)
        if (auto* id = ref.get()) StartClientOn(*id, id->_owner == kLocalConnection, id->_isPlayer);
    // The same order as for a remote client: connected first, ready after, so OnServerReady can
    // count on the connect hooks having run.
    OnServerConnect(kLocalConnection);
    serverConnected.Invoke(kLocalConnection);
    OnClientConnect();
    clientConnected.Invoke();
    OnServerReady(kLocalConnection);
    _hostStarting = false;
    return true;
}

void NetworkManager::StopClient() {
    if (!_clientActive) return;
    // Down before anything else, so a stop called again from a callback returns at once and
    // ClientDisconnected ignores late transport events.
    _clientActive = false;
    _reconnecting = false;
    if (_clientIsLocal) {
        _clientIsLocal = false;
        ClearClientObjects();
        // Ends the local connection the way a remote one ends: the hooks run and the objects it
        // owns are destroyed, while the server goes on.
        if (_serverActive && FindConnection(kLocalConnection)) ServerDisconnected(kLocalConnection);
    } else {
        if (_client) _client->Disconnect();
        ClearClientObjects();
        // Messages not sent yet are thrown away, so they cannot reach the next server.
        _toServer.clear();
    }
    OnStopClient();
    ReturnToOfflineScene();
}

void NetworkManager::StopServer() {
    if (!_serverActive) return;
    // First, while its connection and the server's objects still exist; stopping the local client
    // needs both.
    if (_clientIsLocal) StopClient();
    // Before the connections are cleared, so OnStopServer handlers can still look them up.
    ClearServerObjects();
    // With the entries gone before the transport stops, a disconnect event raised by Stop finds no
    // connection in ServerDisconnected and is ignored.
    ClearConnections();
    if (_server) _server->Stop();
    _serverActive = false;
    _serverSceneLoading = false;
    _hostClientPending = false;
    _hostStarting = false;
    OnStopServer();
}

// The client goes first, so a host's player and client objects end in order before the server
// takes its objects down.
void NetworkManager::StopHost() {
    StopClient();
    StopServer();
}

bool NetworkManager::IsClientConnected() const {
    if (!_clientActive) return false;
    return _clientIsLocal || (_client && _client->IsConnected());
}
bool NetworkManager::IsClientConnecting() const { return _clientActive && !_clientIsLocal && _client && _client->IsConnecting(); }
uint64_t NetworkManager::ServerBytesSent() const { return _server ? _server->BytesSent() : 0; }
// 0 while the server is not running.
uint16_t NetworkManager::ServerPort() const { return _server && _serverActive ? _server->Port() : 0; }

// --- connections ---------------------------------------------------------------------

std::vector<ConnectionId> NetworkManager::Connections() const {
    // A copy of the ids, so a caller such as SendToAll can loop over it while its handlers add or
    // drop connections.
    std::vector<ConnectionId> out;
    for (auto& [id, c] : _connections) out.push_back(id);
    return out;
}

std::string NetworkManager::ConnectionAddress(ConnectionId id) const {
    if (id == kLocalConnection && FindConnection(id)) return "localhost";
    return _server ? _server->Address(id) : "";
}

void NetworkManager::Disconnect(ConnectionId id) {
    // The local connection has no transport to close; ending it means stopping the host's client.
    if (id == kLocalConnection) StopClient();
    else if (_server) _server->Disconnect(id);
}

double NetworkManager::RemoteTimestamp(ConnectionId id) const {
    const Connection* c = FindConnection(id);
    if (!c) return 0;
    // The local client shares this clock, so its stamp is simply now. Others give the stamp of
    // their latest batch, 0 when unknown.
    return id == kLocalConnection ? LocalTime() : c->remoteTime;
}

GameObject* NetworkManager::PlayerOf(ConnectionId conn) const {
    const Connection* c = FindConnection(conn);
    // Null for an unknown connection, and also once the player object is gone.
    return c ? c->player.get() : nullptr;
}

bool NetworkManager::IsReady(ConnectionId conn) const {
    const Connection* c = FindConnection(conn);
    return c && c->ready;
}

// Hands out the start positions in turn by their order field, or the origin without rotation when
// there are none.
std::pair<Vector3, Quaternion> NetworkManager::GetStartPosition() {
    auto starts = world().FindObjectsOfType<NetworkStartPosition>();
    if (starts.empty()) return {Vector3{}, Quaternion::identity()};
    // Sorted on each call because the set may have changed. Positions with equal order have no
    // fixed sequence between them.
    std::sort(starts.begin(), starts.end(), [](auto* a, auto* b) { return a->order < b->order; });
    // The counter keeps growing and the remainder picks: with three positions the calls give 0, 1,
    // 2, 0.
    auto* s = starts[_nextStartPosition++ % starts.size()];
    return {s->transform().position(), s->transform().rotation()};
}

void NetworkManager::ServerConnected(ConnectionId id) {
    // A host's own client counts too: with maxConnections 4, a host takes three others. Zero or
    // less means no limit. A refused id gets no entry, so its later disconnect event is ignored.
    if (maxConnections > 0 && _connections.size() >= static_cast<size_t>(maxConnections))
        return Refuse(id, Format("server is full ({0} players)", maxConnections));
    Connection& c = AddConnection(id);
    c.id = id;
    c.timeline = NetworkTimeline(TimelineFor(EffectiveSendInterval()));
    // Counting from now gives a new client the full peerTimeout before its first message has to
    // arrive.
    c.lastHeard = c.lastTokenTime = LocalTime();
    // Both buckets start full, so the burst of a join is not taken for a flood.
    c.messageTokens = maxMessagesPerSecond;
    c.byteTokens = std::max(maxBytesPerSecond, maxMessageSize);
    OnServerConnect(id);
    serverConnected.Invoke(id);
    // The hooks may have stopped the server or dropped this connection, which would leave c
    // dangling; from here on only the id is used.
    if (!_serverActive || !FindConnection(id)) return;
    // Without an online scene the client can have its objects at once. Otherwise it is told the
    // scene and answers Ready; while the server itself is still loading, SceneLoaded sends the
    // name later.
    if (onlineScene.empty()) ServerReady(id);
    else if (!_serverSceneLoading) SendSceneChange(id);
}

void NetworkManager::SendSceneChange(ConnectionId id) {
    NetWriter w;
    w.WriteString(onlineScene);
    QueueToConnection(id, NetMessage::SceneChange, w);
}

void NetworkManager::ServerReady(ConnectionId id) {
    Connection* c = FindConnection(id);
    // A repeated Ready must not send the spawns twice: the client takes a spawn of a number it
    // already has as malformed and disconnects.
    if (!c || c->ready) return;
    // Before the spawns, as QueueTo drops messages about objects for a connection that is not
    // ready.
    c->ready = true;
    for (auto& [netId, ref] : _spawned)
        if (auto* ident = ref.get()) SendSpawn(*ident, id);
    // Last, so a player spawned in this hook is not in the loop above as well and is sent only
    // once.
    OnServerReady(id);
}

void NetworkManager::ServerDisconnected(ConnectionId id) {
    // Also ends the event of a refused id, which never got an entry.
    if (!FindConnection(id)) return;
    // The hooks run while the entry still exists, so they can ask for the player or address of the
    // one leaving.
    OnServerDisconnect(id);
    serverDisconnected.Invoke(id);
    EraseConnection(id);
}

NetworkManager::Connection& NetworkManager::AddConnection(ConnectionId id) {
    // The index and the cached list keep the address of this entry, so _connections has to be a
    // container whose entries stay put when others come and go.
    Connection& c = _connections[id];
    _connectionIndex.assign(id, &c);
    // Each change to _connections must set this, or ConnectionList() would hand out pointers to
    // erased entries.
    _connectionListStale = true;
    return c;
}

void NetworkManager::EraseConnection(ConnectionId id) {
    // Out of the index first, so it never points to an entry already freed.
    _connectionIndex.erase(id);
    _connections.erase(id);
    _connectionListStale = true;
}

void NetworkManager::ClearConnections() {
    _connectionIndex.clear();
    _connections.clear();
    _connectionListStale = true;
}

void NetworkManager::OnServerAddPlayer(ConnectionId conn) {
    // Without automatic players, or without a template name, creating the player is left to other
    // code.
    if (!autoCreatePlayer || playerTemplate.name.empty()) return;
    // By name, so a spawn handler registered under the template's name makes the player.
    auto [position, rotation] = GetStartPosition();
    // Create also puts an identity on the object and notes the template name; SpawnInternal
    // refuses objects lacking these.
    GameObject* go = Create(playerTemplate.name, position, rotation);
    if (!go) {
        NetLog(LogLevel::Error, Format("player template {0} not found", playerTemplate.name));
        return;
    }
    AddPlayerForConnection(conn, go);
}

void NetworkManager::OnServerDisconnect(ConnectionId conn) {
    // Collected first and destroyed after, since the destruction reaches ObjectDestroyed, which
    // erases from _spawned.
    std::vector<GameObject*> owned;
    for (auto& [netId, ref] : _spawned)
        if (auto* id = ref.get(); id && id->_owner == conn) owned.push_back(&id->gameObject());
    for (auto* go : owned) Destroy(go);
}

void NetworkManager::DropPeer(ConnectionId id, const std::string& why) {
    NetLogLimited("net-dropped", LogLevel::Warning, Format("connection {0} dropped: {1}", id, why));
    // The entry is not erased here; ServerDisconnected does that when the transport reports the
    // close.
    if (_server) _server->Disconnect(id, TransportError::InvalidData);
}

void NetworkManager::DropServer(const std::string& why, TransportError error) {
    NetLog(LogLevel::Warning, Format("disconnected from the server: {0}", why));
    if (_client) _client->Disconnect();  // no transport callbacks follow
    _pendingError = {error, why};
    // Called by hand because the transport stays silent after Disconnect. The error stored just
    // above decides there whether a retry is allowed.
    ClientDisconnected();
}

// The connection is not taken: it gets the reason as its only message, then the close.
void NetworkManager::Refuse(ConnectionId id, const std::string& why) {
    NetLogLimited("net-refused", LogLevel::Warning, Format("connection {0} from {1} refused: {2}", id, ConnectionAddress(id), why));
    if (!_server) return;
    NetWriter reason;
    // Cut to what the client will read; a longer text would make the message malformed there and
    // the reason would be lost.
    reason.WriteString(why.substr(0, kMaxReasonLength));
    std::vector<uint8_t> batch;
    // A batch of its own, because a refused id has no connection entry whose batch could be used.
    Queue(batch, NetMessage::Refuse, reason, id);
    FlushBatch(batch, id);
    _server->DisconnectAfterSend(id, TransportError::Refused);
}

// Token buckets on the manager's clock, each holding a second's worth (bytes: at least one
// largest frame). A client over either is dropped, and the rest of its batch goes unread.
bool NetworkManager::Spend(Connection& c, double messages, double bytes) {
    const double now = LocalTime();
    // Never negative, so a clock that stepped back cannot take tokens away.
    const double dt = std::max(0.0, now - c.lastTokenTime);
    c.lastTokenTime = now;
    bool ok = true;
    if (maxMessagesPerSecond > 0) {
        // Refill, cap, then pay: with a limit of 100 and 40 tokens left, half a second later it
        // holds 90, and 89 after one message. Below zero means over the limit.
        c.messageTokens = std::min<double>(maxMessagesPerSecond, c.messageTokens + dt * maxMessagesPerSecond) - messages;
        ok = ok && c.messageTokens >= 0;
    }
    if (maxBytesPerSecond > 0) {
        // The cap is at least one largest frame, or a small byte rate would make a legal large
        // frame impossible to pay for: a rate of 1000 with frames of 4096 caps at 4096.
        const double cap = std::max(maxBytesPerSecond, maxMessageSize);
        c.byteTokens = std::min(cap, c.byteTokens + dt * maxBytesPerSecond) - bytes;
        ok = ok && c.byteTokens >= 0;
    }
    if (ok) return true;
    // The entry may outlive this call; the mark makes ServerData ignore what still comes in and
    // CheckLiveness pass it by.
    c.dropping = true;
    NetLogLimited("net-flood", LogLevel::Warning,
                  Format("connection {0} dropped: over {1} messages or {2} bytes a second", c.id, maxMessagesPerSecond,
                         maxBytesPerSecond));
    if (_server) _server->Disconnect(c.id, TransportError::RateLimited);
    return false;
}

// How often the client pings: its pingInterval, but at least three times per peerTimeout so a
// quiet client still counts as alive. An interval of 2 s with a timeout of 3 s gives 1 s; no
// interval and a timeout of 9 s gives 3 s. With both off it is 0, no pings.
double NetworkManager::KeepAliveInterval() const {
    const double third = peerTimeout > 0 ? peerTimeout / 3.0 : 0;
    if (pingInterval <= 0) return third;
    return third > 0 ? std::min<double>(pingInterval, third) : pingInterval;
}

// A peer that said nothing for peerTimeout seconds is gone: the same events as a close.
void NetworkManager::CheckLiveness() {
    // Zero or less turns the check off for both sides.
    if (peerTimeout <= 0) return;
    const double now = LocalTime();
    // Timeouts are seconds long: the server looks over its connections a few times a second.
    if (_server && now >= _nextLivenessCheck) {
        // An eighth of the timeout, at most a quarter second: a timeout of 1 s is checked every
        // 0.125 s, so a silent peer goes at most that much late, plus a frame.
        _nextLivenessCheck = now + std::min(0.25, peerTimeout / 8.0);
        for (auto& [id, c] : _connections) {
            // The local client sends no batches, so its lastHeard means nothing; one already being
            // dropped is not reported twice.
            if (id == kLocalConnection || c.dropping || now - c.lastHeard <= peerTimeout) continue;
            c.dropping = true;
            NetLogLimited("net-timeout", LogLevel::Warning,
                          Format("connection {0} timed out: nothing heard for {1} s", id, now - c.lastHeard));
            _server->Disconnect(id, TransportError::TimedOut);
        }
    }
    // The client has just one peer to look at, so it checks in each receive pass. The timeout goes
    // through DropServer and may therefore lead to a reconnect.
    if (_clientActive && !_clientIsLocal && _client && _client->IsConnected() && now - _clientLastHeard > peerTimeout)
        DropServer(Format("the server timed out: nothing heard for {0} s", now - _clientLastHeard), TransportError::TimedOut);
}

// --- client side ---------------------------------------------------------------------

void NetworkManager::ClientConnected() {
    // A ping is due at once, so the round trip and the server's clock are known early. The silence
    // is counted from here too.
    _nextPing = _clientLastHeard = LocalTime();
    _clientWasConnected = true;
    // Cleared before the listeners run, so they see a client that is back and not one still
    // trying.
    if (std::exchange(_reconnecting, false)) {
        NetLog(LogLevel::Info, Format("back on the server after {0} s", LocalTime() - _reconnectSince));
        clientReconnected.Invoke();
    }
    OnClientConnect();
    clientConnected.Invoke();
}

// True means the loss is dealt with: a retry is planned, or a listener has stopped the client
// meanwhile, which the caller must check. False means the client has to go down.
bool NetworkManager::ScheduleReconnect(const std::optional<std::pair<TransportError, std::string>>& error) {
    if (reconnectLimit <= 0 || !_clientWasConnected) return false;
    // A server that said no, or that sent what could not be read, is not asked again.
    if (error && (error->first == TransportError::Refused || error->first == TransportError::InvalidData ||
                  error->first == TransportError::MessageTooLarge))
        return false;
    const double now = LocalTime();
    const std::string why = error ? error->second : "the server closed the connection";
    // Only the first loss starts the clock and tells the listeners. Failed retries come through
    // here again and keep _reconnectSince, so the limit covers the whole outage.
    if (!_reconnecting) {
        _reconnecting = true;
        _reconnectSince = now;
        _reconnectTries = 0;
        _reconnectWhy = why;
        NetLog(LogLevel::Warning, Format("lost the server ({0}); trying to get back for up to {1} s", why, reconnectLimit));
        clientReconnecting.Invoke(why);
        if (!_reconnecting) return true;  // a listener stopped the client
    }
    // At least 0.05 s, so a zero setting does not retry every frame.
    const double first = std::max(static_cast<double>(reconnectFirstDelay), 0.05);
    // Doubles with each try up to the maximum: a first delay of 1 s and a maximum of 5 s give 1,
    // 2, 4, 5, 5. The exponent stops at 16 to stay bounded however many tries there are, and the
    // maximum is never below the first delay.
    const double delay = std::min(first * std::pow(2.0, std::min(_reconnectTries, 16)),
                                  std::max(static_cast<double>(reconnectMaxDelay), first));
    // The last try is at the limit itself; once that has passed, it is over.
    const double left = reconnectLimit - (now - _reconnectSince);
    // The small tolerance makes a last try that landed on the limit count as the end, despite
    // rounding.
    if (left <= 1e-9) return false;
    ++_reconnectTries;
    // Never past the limit: with 30 s allowed, 28 s gone and a delay of 5 s, the next try is in 2
    // s.
    _nextReconnect = now + std::min(delay, left);
    return true;
}

// The one place where a remote client's connection ends, whether the transport reported it or
// DropServer did. It either turns into a wait for a retry, with the client still active, or takes
// the client down and tells the listeners.
void NetworkManager::ClientDisconnected() {
    if (!_clientActive || _clientIsLocal) return;
    // Taken out, so this error cannot be blamed for a later loss.
    auto error = std::exchange(_pendingError, std::nullopt);
    if (ScheduleReconnect(error)) {
        // Still a client in its scene: the others (and its own player) come back as new
        // arrivals once it is back; the transport goes at the next receive pass.
        if (!_clientActive) return;
        // Scene objects stay active during the wait, as the scene itself stays; the server's new
        // spawns find them again by sceneId.
        ClearClientObjects(true);
        _toServer.clear();
        _clientPendingScene.clear();
        // Moved aside and not deleted, since this can run inside that client's Poll. The empty
        // _client is also what lets NetworkReceive begin the next try.
        if (_client) _retiredClients.push_back(std::move(_client));
        return;
    }
    const bool refused = error && error->first == TransportError::Refused;  // its reason says it all
    if (std::exchange(_reconnecting, false) && !refused) {
        const std::string last = error ? error->second : "the server closed the connection";
        // After failed retries the text speaks of the whole outage and holds the last cause; the
        // kind is that of the last error, or TimedOut if there was none.
        error = {error ? error->first : TransportError::TimedOut,
                 Format("could not get back to the server in {0} s ({1})", reconnectLimit, last)};
    }
    // The client is down before anyone hears of it, so a listener may start it again.
    _clientActive = false;
    ClearClientObjects();
    _toServer.clear();
    _clientPendingScene.clear();
    // A listener hears the error before the disconnect, so it knows the reason by the time it
    // handles the latter.
    if (error) {
        OnClientError(error->first, error->second);
        clientError.Invoke(error->first, error->second);
    }
    OnClientDisconnect();
    clientDisconnected.Invoke();
    OnStopClient();
    if (!_clientActive) ReturnToOfflineScene();  // unless a listener went on to the next server
}

// --- receiving -----------------------------------------------------------------------

const std::vector<NetworkManager::Connection*>& NetworkManager::ConnectionList() {
    // Rebuilt only after a connection came or went, as the list is walked several times a frame.
    // It keeps the order of _connections; SendStates needs that to be ascending by id.
    if (_connectionListStale) {
        _connectionList.clear();
        for (auto& [id, c] : _connections) _connectionList.push_back(&c);
        _connectionListStale = false;
    }
    return _connectionList;
}

void NetworkManager::NetworkReceive() {
    // The one point where replaced transports are freed: no Poll is running here, so no callback
    // of theirs is on the stack.
    _retiredClients.clear();
    _retiredServers.clear();
    const double dt = world().time().unscaledDeltaTime;
    // The timelines move by the frame's time before the polls below feed them new stamps.
    for (Connection* c : ConnectionList()) c->timeline.Advance(dt);
    if (_clientActive && !_clientIsLocal) _clientTimeline.Advance(dt);
    if (_server) _server->Poll();
    if (_client && !_clientIsLocal) _client->Poll();
    // A retry starts only once the lost transport has been set aside and the wait is over.
    if (_reconnecting && _clientActive && !_client && LocalTime() >= _nextReconnect) ConnectClientTransport(true);
    // After the polls, so whatever arrived this frame counts before a peer is judged silent, even
    // after a long frame.
    CheckLiveness();
}

// Takes one frame from a client: eight bytes of stamp, then messages, each with its length in
// front. Anything unreadable drops the client, as the start of the next message can no longer be
// trusted.
void NetworkManager::ServerData(ConnectionId id, std::span<const uint8_t> data) {
    NetReader r(data);
    double stamp;
    // NaN and infinity are turned away before they reach the timeline, where they would spoil each
    // later calculation.
    if (!r.ReadDouble(stamp) || !std::isfinite(stamp)) return DropPeer(id, "a batch without a timestamp");
    if (Connection* found = FindConnection(id)) {
        auto& c = *found;
        // The frame itself costs a message token plus its bytes, and each message inside costs one
        // more: a frame of three messages takes four tokens.
        if (c.dropping || !Spend(c, 1, static_cast<double>(data.size()))) return;
        c.remoteTime = stamp;
        c.timeline.OnSnapshot(stamp);
        c.lastHeard = LocalTime();
    }
    while (!r.AtEnd()) {
        // Looked up anew for each message, because the handler of the one before may have erased
        // the entry.
        Connection* c = FindConnection(id);
        if (!_serverActive || !c || c->dropping) return;  // stopped or dropped by a handler
        if (!Spend(*c, 1, 0)) return;
        uint64_t length;
        NetReader msg;
        uint8_t type;
        // The length covers the type byte, so 0 is invalid. The message gets a reader limited to
        // its own bytes, so a handler that reads too far cannot run into the next one.
        if (!r.ReadVarUInt(length) || length == 0 || length > r.remaining() || !r.ReadSub(static_cast<size_t>(length), msg) ||
            !msg.ReadU8(type))
            return DropPeer(id, "a message that cannot be read");
        if (!HandleServerMessage(*c, static_cast<NetMessage>(type), msg))
            return DropPeer(id, Format("a malformed message of type {0}", static_cast<int>(type)));
    }
}

// False means the message is malformed and the sender is dropped. True also covers messages that
// are merely ignored, such as those for objects already gone.
bool NetworkManager::HandleServerMessage(Connection& c, NetMessage type, NetReader& r) {
    // Copied out, since a handler may erase the connection behind c.
    const ConnectionId from = c.id;
    switch (type) {
        case NetMessage::Command: {
            uint32_t netId;
            uint8_t index;
            std::string name;
            if (!r.ReadU32(netId) || !r.ReadU8(index) || !r.ReadString(name, kMaxNameLength)) return false;
            auto* id = FindIdentity(netId);
            // Not the sender's fault: the object may have been destroyed while the command was on
            // its way.
            if (!id) {
                NetLogLimited("net-unknown-object", LogLevel::Warning, Format("command {0} for unknown object {1} ignored", name, netId));
                return true;
            }
            // Both sides collect the same components, whose count the spawn checks, so an index
            // beyond them is malformed and not just late.
            if (index >= id->_behaviours.size()) return false;
            return id->_behaviours[index]->ReceiveCommand(name, r, from);
        }
        case NetMessage::State: {
            uint32_t netId;
            uint8_t index;
            if (!r.ReadU32(netId) || !r.ReadU8(index)) return false;
            // A client sends the states of the same object (its player) beat after beat.
            NetworkIdentity* id = c.stateObject.get();
            // The remembered object serves only while it is still alive and still carries this
            // number; otherwise the lookup is made and remembered again.
            if (!id || c.stateNetId != netId || id->_netId != netId) {
                id = FindIdentity(netId);
                c.stateNetId = netId;
                c.stateObject = Ref<NetworkIdentity>(id);
            }
            if (!id) return true;  // destroyed meanwhile
            if (index >= id->_behaviours.size()) return false;
            NetworkBehaviour* b = id->_behaviours[index];
            // Only the owner may write, and only to a component synced from client to server.
            // Others are ignored with a log line and stay connected.
            if (id->_owner != from || b->syncDirection != SyncDirection::ClientToServer) {
                NetLogLimited("net-not-owner", LogLevel::Warning, Format("state of object {0} from connection {1} refused: not its owner", netId, from));
                return true;
            }
            // Bytes left over mean the two sides disagree on the layout, which counts as
            // malformed.
            return b->OnDeserialize(r, false) && r.AtEnd();
        }
        case NetMessage::Ping: {
            double t;
            if (!r.ReadDouble(t)) return false;
            NetWriter w;
            // The client's own time goes back untouched; the client takes the round trip from it
            // without the clocks having to agree.
            w.WriteDouble(t);
            w.WriteDouble(LocalTime());  // the server's clock, for the client's send beat
            QueueToConnection(from, NetMessage::Pong, w);
            // Makes NetworkSend write this client in its next pass. Waiting for the beat would add
            // up to an interval to the measured round trip.
            c.urgent = true;
            return r.AtEnd();
        }
        case NetMessage::Ready:
            if (!r.AtEnd()) return false;
            ServerReady(from);
            return true;
        case NetMessage::Custom: {
            std::string name;
            if (!r.ReadString(name, kMaxNameLength)) return false;
            auto it = _serverHandlers.find(name);
            if (it == _serverHandlers.end()) {
                NetLogLimited("net-no-handler", LogLevel::Warning, Format("message {0} from connection {1} has no handler", name, from));
                return true;
            }
            // The handler need not read everything; only a failed read counts as malformed, unlike
            // states, which must be read to the end.
            it->second(from, r);
            return r.ok();
        }
        default:
            return false;
    }
}

// The client's counterpart of ServerData with the same framing, but without token buckets: the
// server is not rate limited.
void NetworkManager::ClientData(std::span<const uint8_t> data) {
    NetReader r(data);
    double stamp;
    if (!r.ReadDouble(stamp) || !std::isfinite(stamp)) return DropServer("a batch without a timestamp");
    _clientRemoteTime = stamp;
    _clientTimeline.OnSnapshot(stamp);
    _clientLastHeard = LocalTime();
    while (!r.AtEnd()) {
        // A handler may have stopped the client or made it a host's, and then the rest of the
        // frame is no longer for it. A Refuse ends the loop this way too.
        if (!_clientActive || _clientIsLocal) return;
        uint64_t length;
        NetReader msg;
        uint8_t type;
        if (!r.ReadVarUInt(length) || length == 0 || length > r.remaining() || !r.ReadSub(static_cast<size_t>(length), msg) ||
            !msg.ReadU8(type))
            return DropServer("a message that cannot be read");
        if (!HandleClientMessage(static_cast<NetMessage>(type), msg))
            return DropServer(Format("a malformed message of type {0}", static_cast<int>(type)));
    }
}

bool NetworkManager::HandleClientMessage(NetMessage type, NetReader& r) {
    switch (type) {
        case NetMessage::Spawn: {
            uint32_t netId, sceneId;
            std::string templateName;
            uint8_t flags;
            Vector3 position;
            Quaternion rotation;
            uint64_t count;
            if (!r.ReadU32(netId) || !r.ReadU32(sceneId) || !r.ReadString(templateName, kMaxNameLength) ||
                !r.ReadU8(flags) || !r.ReadVector3(position) || !r.ReadQuaternion(rotation) || !r.ReadVarUInt(count))
                return false;
            // Number 0 stands for not spawned, and a number in use would replace a living object.
            // More than 255 components could not be addressed, as the index on the wire is one
            // byte.
            if (netId == 0 || FindIdentity(netId) || !IsSane(position) || !IsSane(rotation) || count > 255) return false;
            NetworkIdentity* id = nullptr;
            if (sceneId != 0) {
                // Objects that already have a number are passed over, so one scene object is not
                // taken twice.
                for (auto* candidate : world().FindObjectsOfType<NetworkIdentity>(true))
                    if (candidate->sceneId == sceneId && candidate->_netId == 0) id = candidate;
                if (!id) {
                    NetLog(LogLevel::Error, Format("spawn of scene object {0}: no such object here", sceneId));
                    // Logged but not malformed: the connection goes on, and later messages for
                    // this number are ignored as unknown.
                    return true;
                }
                id->gameObject().transform().SetPositionAndRotation(position, rotation);
            } else {
                // Bit 1 of the flags is ownership, bit 2 the player. An object turned down by the
                // filter is simply not there, so its later states and calls are skipped.
                if (clientSpawnFilter && !clientSpawnFilter(templateName, netId, flags & 1, flags & 2)) return true;
                GameObject* go = Create(templateName, position, rotation);
                if (!go) {
                    NetLog(LogLevel::Error, Format("spawn of object {0}: unknown template {1}", netId, templateName));
                    return true;
                }
                // Create adds an identity when there is none, so this is not null.
                id = IdentityOn(*go);
            }
            // Number, manager and roles are set before the states are read, so OnDeserialize can
            // already ask for them.
            id->_netId = netId;
            id->_manager = this;
            id->_isClient = true;
            id->_isOwned = flags & 1;
            id->_isPlayer = flags & 2;
            id->CollectBehaviours();
            // A different number of components means the template here does not match the
            // server's; the states could not be assigned.
            bool ok = count == id->_behaviours.size();
            for (size_t i = 0; ok && i < id->_behaviours.size(); ++i) {
                uint64_t length;
                NetReader state;
                // Each state has its own length, so a component that reads too much or too little
                // is caught here and does not shift the next one's data.
                ok = r.ReadVarUInt(length) && length <= r.remaining() && r.ReadSub(static_cast<size_t>(length), state) &&
                     id->_behaviours[i]->OnDeserialize(state, true) && state.AtEnd();
            }
            if (!ok || !r.AtEnd()) {
                // Undoes the half-made spawn. It was never put in _spawned, so ObjectDestroyed
                // passes it by and no stop callbacks run for an object that did not start. A scene
                // object is kept and only reset.
                if (sceneId == 0) world().Destroy(&id->gameObject());
                id->Reset();
                return false;
            }
            _spawned[netId] = Ref<NetworkIdentity>(id);
            // Last, so OnStartClient sees the full first state and can find the object by number.
            StartClientOn(*id, id->_isOwned, id->_isPlayer);
            return true;
        }
        case NetMessage::Destroy: {
            uint32_t netId;
            if (!r.ReadU32(netId) || !r.AtEnd()) return false;
            if (auto* id = FindIdentity(netId)) {
                StopClientOn(*id);
                // Erased before the object is destroyed, so ObjectDestroyed does not end it a
                // second time.
                _spawned.erase(netId);
                // An object made for a spawn goes away; a scene object is only switched off, as a
                // later spawn by its sceneId has to find it.
                if (id->sceneId == 0) world().Destroy(&id->gameObject());
                else id->gameObject().SetActive(false);
                id->Reset();
            }
            return true;
        }
        case NetMessage::State: {
            uint32_t netId;
            uint8_t index;
            if (!r.ReadU32(netId) || !r.ReadU8(index)) return false;
            auto* id = FindIdentity(netId);
            // Normal for an object turned down by the filter or not found here: the server goes on
            // sending its states.
            if (!id) return true;
            if (index >= id->_behaviours.size()) return false;
            return id->_behaviours[index]->OnDeserialize(r, false) && r.AtEnd();
        }
        case NetMessage::Rpc: {
            uint32_t netId;
            uint8_t index;
            std::string name;
            if (!r.ReadU32(netId) || !r.ReadU8(index) || !r.ReadString(name, kMaxNameLength)) return false;
            auto* id = FindIdentity(netId);
            if (!id) return true;
            if (index >= id->_behaviours.size()) return false;
            return id->_behaviours[index]->ReceiveRpc(name, r);
        }
        case NetMessage::Refuse: {
            std::string why;
            if (!r.ReadString(why, kMaxReasonLength) || !r.AtEnd()) return false;
            if (why.empty()) why = "refused by the server";
            // Refused keeps ScheduleReconnect from trying again. The client is down when this
            // returns, and returning true avoids a second DropServer.
            DropServer(why, TransportError::Refused);
            return true;
        }
        case NetMessage::SceneChange: {
            std::string name;
            if (!r.ReadString(name, kMaxNameLength) || !r.AtEnd()) return false;
            // Only scenes of the build list: a server cannot make a client open any file.
            if (world().sceneManager().BuildIndexOf(name) < 0) {
                NetLog(LogLevel::Error, Format("the server asked for scene {0}, which is not in the build list", name));
                return false;
            }
            // Already there, as after a reconnect into the same scene: Ready can go at once. With
            // another load pending the active scene is about to change, so the name is loaded
            // anew.
            if (ActiveSceneIs(name) && !world().sceneManager().HasPendingLoad()) {
                QueueToServer(NetMessage::Ready, NetWriter{});
                OnClientSceneChanged();
            } else {
                // Set before the load starts, as SceneLoaded answers Ready only for the scene
                // named here.
                _clientPendingScene = name;
                world().sceneManager().LoadScene(name);
            }
            return true;
        }
        case NetMessage::Pong: {
            double t, serverTime = 0;
            if (!r.ReadDouble(t)) return false;
            // The server's clock is optional in a pong: without it the round trip is still
            // measured, but the send beat is not aligned.
            const bool withClock = !r.AtEnd();
            if (withClock && (!r.ReadDouble(serverTime) || !std::isfinite(serverTime))) return false;
            if (!r.AtEnd()) return false;
            // The time echoed is this client's own, so the difference is the full round trip,
            // frame waits included.
            const double sample = LocalTime() - t;
            if (!std::isfinite(sample) || sample < 0) return true;
            const bool first = _pongs++ == 0;
            // The first sample counts whole, later ones a fifth: 0.100 s with a new sample of
            // 0.050 s gives 0.090 s, so one odd pong moves little.
            _rtt = first ? sample : _rtt * 0.8 + sample * 0.2;
            if (withClock) {
                // Local clock minus the server's, taking the answer half way through the round trip.
                const double offset = LocalTime() - serverTime - sample / 2;
                _serverClockOffset = _hasServerClock ? _serverClockOffset * 0.8 + offset * 0.2 : offset;
                _hasServerClock = true;
            }
            return true;
        }
        case NetMessage::Custom: {
            std::string name;
            if (!r.ReadString(name, kMaxNameLength)) return false;
            auto it = _clientHandlers.find(name);
            if (it == _clientHandlers.end()) {
                NetLogLimited("net-no-handler", LogLevel::Warning, Format("message {0} from the server has no handler", name));
                return true;
            }
            it->second(r);
            return r.ok();
        }
        default:
            return false;
    }
}

// --- sending -------------------------------------------------------------------------

namespace {

// A batch's bytes as a frame: its messages after the room for the stamp.
size_t BatchSize(const std::vector<uint8_t>& batch) { return batch.empty() ? kBatchHeader : batch.size(); }

// A message's head: the length of type and payload (seven bits a byte), then the type.
size_t MessageHead(uint8_t (&head)[11], NetMessage type, size_t payloadSize) {
    // Low seven bits first, the high bit marking that more follow. A payload of 199 bytes makes
    // 200 with the type: bytes C8 01, then the type, a head of three.
    size_t size = 0;
    for (uint64_t v = payloadSize + 1;; v >>= 7) {
        if (v < 0x80) {
            head[size++] = static_cast<uint8_t>(v);
            break;
        }
        head[size++] = static_cast<uint8_t>(v | 0x80);
    }
    head[size++] = static_cast<uint8_t>(type);
    return size;
}

}  // namespace

void NetworkManager::Queue(std::vector<uint8_t>& batch, NetMessage type, const NetWriter& payload, ConnectionId to,
                           Connection* c) {
    // Ten bytes at most for a 64-bit length in groups of seven bits, and one for the type.
    uint8_t head[11];
    const size_t headSize = MessageHead(head, type, payload.size());
    const size_t length = headSize + payload.size();
    const size_t limit = MessageLimit();
    // A message too big for a frame of its own can never go, so it is logged and left out.
    // Anything smaller fits at least in an empty batch, which Append relies on.
    if (kBatchHeader + length > limit) {
        NetLog(LogLevel::Error, Format("a message of {0} bytes is over the limit of {1} and was not sent", length, limit));
        return;
    }
    Append(batch, to, {head, headSize}, payload.data(), c);
}

// A connection's batch also holds the runs of the beat's states it has yet to write.
void NetworkManager::Append(std::vector<uint8_t>& batch, ConnectionId to, std::span<const uint8_t> a,
                            std::span<const uint8_t> b, Connection* c) {
    const size_t shared = c ? c->states.Bytes() : 0;
    // What no longer fits starts a new frame: the batch so far goes out early, together with its
    // shared runs, so the order is kept.
    if (BatchSize(batch) + shared + a.size() + b.size() > MessageLimit()) FlushBatch(batch, to, c ? &c->states : nullptr);
    // Room for the stamp, which FlushBatch fills in when the frame leaves.
    if (batch.empty()) batch.resize(kBatchHeader);
    batch.insert(batch.end(), a.begin(), a.end());
    batch.insert(batch.end(), b.begin(), b.end());
}

void NetworkManager::QueueToConnection(ConnectionId to, NetMessage type, const NetWriter& payload) {
    if (to == kLocalConnection) return;  // a host's client shares the server's objects
    // A connection that is gone meanwhile is passed over silently.
    if (Connection* c = FindConnection(to)) QueueTo(*c, type, payload);
}

void NetworkManager::QueueTo(Connection& c, NetMessage type, const NetWriter& payload) {
    if (c.id == kLocalConnection) return;
    // Objects reach a client only once it has the scene they live in.
    const bool aboutObjects = type == NetMessage::Spawn || type == NetMessage::Destroy || type == NetMessage::State ||
                              type == NetMessage::Rpc;
    // Dropped and not kept for later: ServerReady sends each object whole, so older changes are
    // not needed.
    if (aboutObjects && !c.ready) return;
    Queue(c.batch, type, payload, c.id, &c);
}

void NetworkManager::QueueToServer(NetMessage type, const NetWriter& payload) {
    // Nothing goes out from a host, whose client has no transport; kNoConnection marks the server
    // as the receiver.
    if (_clientActive && !_clientIsLocal) Queue(_toServer, type, payload, kNoConnection);
}

// Turns the batch into a frame and leaves an empty batch in its place. A negative stamp means now.
void NetworkManager::FlushBatch(std::vector<uint8_t>& batch, ConnectionId to, SharedRuns* shared, double stamp) {
    const bool runs = shared && shared->block;
    // With only stamp room and no shared runs there is nothing to say, so no frame is sent.
    if (batch.size() <= kBatchHeader && !runs) {
        batch.clear();
        return;
    }
    // The stamp goes into the room kept for it at the front; the batch itself is the frame.
    const double now = stamp >= 0 ? stamp : LocalTime();
    uint64_t bits;
    std::memcpy(&bits, &now, sizeof bits);
    // Lowest byte first whatever the machine's own order. The eight bytes are there: a batch with
    // messages has them, and AppendStates makes them before it adds a run.
    for (size_t i = 0; i < kBatchHeader; ++i) batch[i] = static_cast<uint8_t>(bits >> (8 * i));
    std::vector<uint8_t> frame = std::move(batch);
    // The next batch is about as big (a beat with a few more calls a little bigger): room
    // for it now, from a buffer an earlier write is done with, not a doubling at every append.
    batch = FrameBuffers::Take(frame.size() + frame.size() / 4 + 64);
    if (to == kNoConnection) {
        if (_client) _client->Send(std::move(frame));
    } else if (_server) {
        _server->Send(to, std::move(frame), shared ? std::move(*shared) : SharedRuns{});
    }
    // Empties the connection's runs, so the next beat starts without any and this connection no
    // longer holds the block.
    if (shared) *shared = SharedRuns{};
}

// Number, component index, name, then the raw arguments. HandleServerMessage reads the first three
// in this order and leaves the rest to the component, so both must change together.
void NetworkManager::QueueCommand(NetworkBehaviour& b, const std::string& name, const NetWriter& args) {
    NetWriter w;
    w.WriteU32(b.netId());
    w.WriteU8(b._index);
    w.WriteString(name);
    w.WriteBytes(args.data());
    QueueToServer(NetMessage::Command, w);
}

// The call is written once and queued for one connection or for all of them. HandleClientMessage
// reads the same layout.
void NetworkManager::QueueRpc(NetworkBehaviour& b, const std::string& name, const NetWriter& args, ConnectionId target) {
    NetWriter w;
    w.WriteU32(b.netId());
    w.WriteU8(b._index);
    w.WriteString(name);
    w.WriteBytes(args.data());
    if (target != kNoConnection) {
        if (Connection* c = FindConnection(target)) QueueTo(*c, NetMessage::Rpc, w);
    } else {
        // QueueTo passes over the local connection and those not ready yet, so no check is needed
        // here.
        for (Connection* c : ConnectionList()) QueueTo(*c, NetMessage::Rpc, w);
    }
    // A host's client gets the call directly, inside this function, while the others wait for
    // their frame. It reads the bare arguments, as number, index and name are already known.
    if (_clientIsLocal && (target == kNoConnection || target == kLocalConnection)) {
        NetReader r(args.data());
        b.ReceiveRpc(name, r);
    }
}

void NetworkManager::SendToServer(const std::string& name, const NetWriter& payload) {
    // On a host the handler runs before this returns, so a caller must be ready for its effects at
    // once. Without a handler the message is dropped.
    if (_clientIsLocal) {
        if (auto it = _serverHandlers.find(name); it != _serverHandlers.end()) {
            NetReader r(payload.data());
            it->second(kLocalConnection, r);
        }
        return;
    }
    NetWriter w;
    w.WriteString(name);
    w.WriteBytes(payload.data());
    QueueToServer(NetMessage::Custom, w);
}

void NetworkManager::SendToClient(ConnectionId conn, const std::string& name, const NetWriter& payload) {
    if (conn == kLocalConnection) {
        // The local id may be asked for when no host client is running; then there is nobody to
        // hand it to.
        if (!_clientIsLocal) return;
        if (auto it = _clientHandlers.find(name); it != _clientHandlers.end()) {
            NetReader r(payload.data());
            it->second(r);
        }
        return;
    }
    NetWriter w;
    w.WriteString(name);
    w.WriteBytes(payload.data());
    QueueToConnection(conn, NetMessage::Custom, w);
}

void NetworkManager::SendToAll(const std::string& name, const NetWriter& payload) {
    for (auto id : Connections()) SendToClient(id, name, payload);
}

// Collects what changed since a component was last sent. A server writes it to the shared block
// and gives each client the parts it needs; a pure client queues the states of its own objects for
// the server.
void NetworkManager::SendStates() {
    const double now = LocalTime();
    // Each due state is written once, whole with its head, into one block; every client
    // then takes the runs of the block that are not its own.
    // Frames still waiting to be written may hold the last beat's block: a new one then.
    const size_t lastSize = _stateBlock ? _stateBlock->size() : 0;
    // A use count above one means a connection or a waiting frame still reads the old block, and
    // clearing it would change bytes not yet written.
    if (!_stateBlock || _stateBlock.use_count() > 1) {
        _stateBlock = std::make_shared<std::vector<uint8_t>>();
        _stateBlock->reserve(lastSize + lastSize / 4);
    }
    // Keeps its memory when the block is reused, so a steady beat allocates nothing here.
    _stateBlock->clear();
    _stateEntries.clear();
    _ownStates.clear();
    const size_t limit = MessageLimit();
    for (auto& [netId, ref] : _spawned) {
        auto* id = ref.get();
        if (!id) continue;
        for (auto* b : id->_behaviours) {
            if (b->_dirtyBits == 0) continue;
            // A server speaks for all its objects. A client speaks only for those it owns, and
            // there only for components synced from client to server.
            const bool fromHere = _serverActive ? true
                                                : id->_isOwned && b->syncDirection == SyncDirection::ClientToServer;
            if (!fromHere) {
                b->ClearDirtyBits();  // a client's own copy of server state is not sent
                continue;
            }
            // Not due yet: the dirty bits stay, so the change goes with a later beat and nothing
            // is lost.
            if (now - b->_lastSyncTime < b->syncInterval) continue;
            NetWriter& w = _stateWriter;  // one writer for all, so its room is made once
            w.Clear();
            w.WriteU32(netId);
            w.WriteU8(b->_index);
            // False asks for an update; SpawnMessage passes true for the whole state.
            b->OnSerialize(w, false);
            // After the write, since the bits tell what has changed and must be there while
            // OnSerialize runs.
            b->ClearDirtyBits();
            b->_lastSyncTime = now;
            if (!_serverActive) {
                QueueToServer(NetMessage::State, w);
                continue;
            }
            uint8_t head[11];
            const size_t headSize = MessageHead(head, NetMessage::State, w.size());
            // Checked alone with the stamp's room, so each entry in the block is sure to fit in a
            // frame by itself; AppendStates needs that when it copies.
            if (kBatchHeader + headSize + w.size() > limit) {
                NetLog(LogLevel::Error, Format("the state of object {0} ({1} bytes) is over the limit of {2} and was not sent", netId,
                                               headSize + w.size(), limit));
                continue;
            }
            std::vector<uint8_t>& block = *_stateBlock;
            const size_t begin = block.size();
            block.insert(block.end(), head, head + headSize);
            block.insert(block.end(), w.data().begin(), w.data().end());
            // A client's own object's state came from it: it does not get it back.
            if (b->syncDirection == SyncDirection::ClientToServer && id->_owner != kNoConnection)
                _ownStates.emplace_back(id->_owner, _stateEntries.size());
            // Offsets and not pointers, as the block may move while it grows.
            _stateEntries.push_back({begin, block.size()});
        }
    }
    if (!_serverActive || _stateEntries.empty()) return;
    // Connections and their own entries, both in ascending order, walked side by side.
    std::sort(_ownStates.begin(), _ownStates.end());
    auto own = _ownStates.begin();
    for (Connection* cp : ConnectionList()) {
        Connection& c = *cp;
        // Owners without a connection of their own in the list are stepped over by the loop that
        // follows.
        const ConnectionId conn = c.id;
        while (own != _ownStates.end() && own->first < conn) ++own;
        // The first entry not handed out yet. With six entries and number 2 the client's own, it
        // gets 0 to 1 and then 3 to 5; a client owning nothing gets all six as one run.
        size_t from = 0;
        for (; own != _ownStates.end() && own->first == conn; ++own) {
            AppendStates(c, from, own->second);
            from = own->second + 1;
        }
        AppendStates(c, from, _stateEntries.size());
    }
}

// Gives one client the entries from first up to, not including, last. Two own entries side by side
// make an empty range, which ends here at once.
void NetworkManager::AppendStates(Connection& c, size_t first, size_t last) {
    if (first >= last || c.id == kLocalConnection || !c.ready) return;
    if (c.statesTakenAt < 0) c.statesTakenAt = LocalTime();
    const std::span<const uint8_t> block(*_stateBlock);
    // Entries lie in the block without gaps, so first begin to last end is one piece that covers
    // them all.
    const size_t begin = _stateEntries[first].begin, end = _stateEntries[last - 1].end;
    // The run goes with the batch as a piece of the shared block, where the batch ends
    // now, when it fits; else it is copied state by state, so the batch is cut only
    // between states.
    const bool atEnd = c.states.runs.empty() || c.states.at == std::max(c.batch.size(), kBatchHeader);
    // There is only one insertion point for all runs, so a new run may join only while nothing was
    // queued behind the earlier ones; otherwise the states would overtake those messages.
    if (atEnd && c.states.runs.size() < SharedRuns::kMaxRuns &&
        BatchSize(c.batch) + c.states.Bytes() + (end - begin) <= MessageLimit()) {
        if (c.batch.empty()) c.batch.resize(kBatchHeader);
        // Block and position are set with the first run and hold for the later ones.
        if (c.states.runs.empty()) {
            c.states.block = _stateBlock;
            c.states.at = c.batch.size();
        }
        c.states.runs.emplace_back(begin, end);
        return;
    }
    // The copies land at the end of the batch, behind any runs already there, so the order stays.
    // Append sends the batch off when the next state no longer fits.
    for (size_t i = first; i < last; ++i) {
        const StateEntry& e = _stateEntries[i];
        Append(c.batch, c.id, block.subspan(e.begin, e.end - e.begin), {}, &c);
    }
}

// Each client is written in the frame of the beat its own batches are read in, or the
// one after when that frame has its share: the write then follows the read closely and
// carries the acknowledgement of what was read. Written later than the system's delayed
// acknowledgement, the read is acknowledged on its own first, which on loopback costs
// this process nearly what the write itself does.
void NetworkManager::AssignFlushFrames(double now) {
    const std::vector<Connection*>& list = ConnectionList();
    size_t room[kFlushFrames];
    // Rounded up, so there is room for everyone: 10 clients give 3, 4 and 4, eleven places.
    for (int k = 0; k < kFlushFrames; ++k) room[k] = (list.size() * kFlushShares[k] + kFlushShareTotal - 1) / kFlushShareTotal;
    const double frame = sendInterval / kFlushFrames;
    for (Connection* c : list) {
        int slot = FlushFrame(c->id);
        // Needs a real interval and a client heard from; otherwise the slot by number stays.
        if (frame > 0 && c->lastHeard > 0 && now >= c->lastHeard) {
            // How far into a beat its last batch came: a whole number of frames, near enough.
            const double since = std::fmod(now - c->lastHeard, static_cast<double>(sendInterval));
            // With an interval of 0.06 s and a batch heard 0.035 s ago, the next one is due 0.025
            // s into this beat. At frames of 0.02 s that is 1.25, so slot 1.
            const double into = since > 0 ? sendInterval - since : 0;
            // Rounding can give 3, the start of the next beat, which the remainder turns into
            // frame 0.
            slot = static_cast<int>(std::lround(into / frame)) % kFlushFrames;
        }
        // Moves on to the next frame with room, at most twice, which visits all three.
        for (int moved = 0; room[slot] == 0 && moved < kFlushFrames - 1; ++moved) slot = (slot + 1) % kFlushFrames;
        if (room[slot] > 0) --room[slot];
        // Half a frame before the slot, so a frame that comes a little early still counts: with
        // 0.06 s, slot 2 is due after 0.03 s and goes in the frame near 0.04 s.
        c->flushAt = slot == 0 ? now : now + (slot - 0.5) * sendInterval / kFlushFrames;
        c->flushPending = true;
    }
}

namespace {
// Seconds before the server's beat a client's states are meant to reach it.
constexpr double kBeatLead = 0.002;
}  // namespace

void NetworkManager::NetworkSend() {
    // The tolerance keeps a frame that falls on the beat from missing it by a rounding error.
    const bool beat = LocalTime() + 1e-9 >= _nextStateSend;
    if (beat) {
        // A late frame: last beat's writes still due go now, before this beat's states.
        for (Connection* c : ConnectionList())
            if (std::exchange(c->flushPending, false)) FlushConnection(*c);
        // States first, then the frames they go in: slot 0 is due at once and is written further
        // down in this same call.
        SendStates();
        AssignFlushFrames(LocalTime());
        // On a steady beat; a frame that came late does not move the later sends. The
        // server beats on whole multiples of the interval of its clock.
        const double next = _nextStateSend + sendInterval;
        // At 0.05 s, a beat planned for 1.00 and run at 1.01 is followed by 1.05. Run at 1.12, the
        // missed ones are skipped and 1.15 is next. An interval of 0 makes each frame a beat.
        _nextStateSend = sendInterval <= 0      ? 0
                         : next < LocalTime() ? (std::floor(LocalTime() / sendInterval) + 1) * sendInterval
                                              : next;
        if (sendInterval > 0 && _clientActive && !_clientIsLocal && !_serverActive && _hasServerClock) {
            // A client's states go so that they reach the server just before its beat,
            // which passes them on at once instead of most of an interval later.
            const double lead = _rtt / 2 + kBeatLead;
            // Server beats are whole multiples of the interval on its clock; the offset moves them
            // to the local clock and the lead makes them earlier by the way there.
            const double phase = _serverClockOffset - lead;  // a server beat, on the local clock
            // The next such time after now. Interval 0.05, offset 0.01, round trip 0.036: the lead
            // is 0.02 and the phase -0.01. At 10.02 this gives 10.04, which is 10.03 for the
            // server; the states arrive at 10.048, just before its beat at 10.05.
            _nextStateSend = (std::floor((LocalTime() - phase) / sendInterval) + 1) * sendInterval + phase;
        }
    }
    const double keepAlive = KeepAliveInterval();
    if (_clientActive && !_clientIsLocal && _client && _client->IsConnected() && keepAlive > 0 && LocalTime() >= _nextPing) {
        NetWriter w;
        w.WriteDouble(LocalTime());
        // Queued before the flush below, so the ping leaves in this frame and its time is fresh.
        QueueToServer(NetMessage::Ping, w);
        _nextPing = LocalTime() + keepAlive;
    }
    // A client gets what the server has for it once a beat, however much (chat, calls)
    // came between: one write per client per beat. The writes are spread over the beat's
    // frames (see AssignFlushFrames), so no one frame pays for all of them.
    // A pong goes at once, as it times the round trip.
    const double now = LocalTime();
    // Writes those whose frame of the beat has come, and any with a pong waiting.
    for (Connection* cp : ConnectionList()) {
        Connection& c = *cp;
        const bool due = c.flushPending && now + 1e-9 >= c.flushAt;
        if (!due && !c.urgent) continue;
        FlushConnection(c);
        c.urgent = false;
        // Cleared only when the beat's write was due. An early write for a pong leaves it set, so
        // what is queued afterwards still goes in the client's own frame.
        if (due) c.flushPending = false;
    }
    // The client has one receiver and sends each frame; its calls do not wait for the state beat.
    if (_clientActive && !_clientIsLocal) FlushBatch(_toServer, kNoConnection);
    // Start the writes now rather than at the next receive pass; what came in waits for it.
    if (_server) _server->PollWrites();
    if (_client && !_clientIsLocal) _client->Poll();
}

// --- objects -------------------------------------------------------------------------

void NetworkManager::RegisterTemplate(TemplatePtr tpl) {
    // A null template is ignored and an equal name replaces the older one. std::move is only a
    // cast, so the name is read before the assignment empties tpl.
    if (tpl) _templates[tpl->name] = std::move(tpl);
}

void NetworkManager::RegisterSpawnHandler(const std::string& name, SpawnHandler make) {
    _spawnHandlers[name] = std::move(make);
}

// Makes an object without spawning it. The name is looked up among the spawn handlers, then the
// registered templates, then the player template, and only then loaded by the world.
GameObject* NetworkManager::Create(const std::string& templateName, std::optional<Vector3> position,
                                   std::optional<Quaternion> rotation) {
    GameObject* go = nullptr;
    if (auto h = _spawnHandlers.find(templateName); h != _spawnHandlers.end()) {
        go = h->second(world());
        // A handler is given only the world, so the pose is set afterwards; Instantiate takes it
        // directly.
        if (go && position) go->transform().SetPosition(*position);
        if (go && rotation) go->transform().SetRotation(*rotation);
    } else {
        TemplatePtr tpl;
        if (auto t = _templates.find(templateName); t != _templates.end()) tpl = t->second;
        else if (playerTemplate && playerTemplate.name == templateName) tpl = playerTemplate.data;
        else if (!templateName.empty()) tpl = world().LoadTemplate(templateName);
        if (tpl) go = world().Instantiate(*tpl, nullptr, position, rotation);
    }
    if (!go) return nullptr;
    auto* id = IdentityOn(*go);
    if (!id) id = go->AddComponent<NetworkIdentity>();
    // This name goes out in the spawn message and the clients create their copy by it;
    // SpawnInternal refuses an object that has neither it nor a sceneId.
    id->SetTemplateName(templateName);
    return go;
}

GameObject* NetworkManager::Spawn(const std::string& templateName, ConnectionId owner, std::optional<Vector3> position,
                                  std::optional<Quaternion> rotation) {
    // Checked before Create, so a refusal leaves no stray object in the world.
    if (!_serverActive) {
        NetLog(LogLevel::Error, Format("spawn of {0} refused: the server is not running", templateName));
        return nullptr;
    }
    GameObject* go = Create(templateName, position, rotation);
    if (!go) {
        NetLog(LogLevel::Error, Format("spawn: unknown template {0}", templateName));
        return nullptr;
    }
    SpawnInternal(go, owner, false);
    return go;
}

bool NetworkManager::Spawn(GameObject* go, ConnectionId owner) { return SpawnInternal(go, owner, false); }

bool NetworkManager::AddPlayerForConnection(ConnectionId conn, GameObject* player) {
    if (!FindConnection(conn) || !player) return false;
    if (!SpawnInternal(player, conn, true)) return false;
    // Looked up again, because spawning runs OnStartServer callbacks, and these may have ended the
    // connection.
    if (Connection* c = FindConnection(conn)) c->player = player;
    return true;
}

// The one way objects get a number on the server: for templates, players and scene objects alike.
// It returns true for an object that already has one and leaves its owner as it was.
bool NetworkManager::SpawnInternal(GameObject* go, ConnectionId owner, bool isPlayer) {
    if (!_serverActive || !go) return false;
    auto* id = IdentityOn(*go);
    if (!id) {
        NetLog(LogLevel::Error, Format("spawn of {0} refused: it has no NetworkIdentity", go->name));
        return false;
    }
    if (id->_netId != 0) return true;  // spawned already
    if (id->sceneId == 0 && id->templateName().empty()) {
        NetLog(LogLevel::Error, Format("spawn of {0} refused: clients could not create it (no template)", go->name));
        return false;
    }
    // The owner may have left meanwhile; the object is then spawned without one.
    if (owner != kNoConnection && !FindConnection(owner)) owner = kNoConnection;
    // Only ever counts up, so a late message for a destroyed object cannot hit a newer one.
    id->_netId = _nextNetId++;
    id->_manager = this;
    id->_isServer = true;
    id->_owner = owner;
    id->_isPlayer = isPlayer;
    id->CollectBehaviours();
    // Filed before the callbacks, so OnStartServer can already find it by number and send calls
    // for it.
    _spawned[id->_netId] = Ref<NetworkIdentity>(id);
    id->_startedServer = true;
    for (auto* b : id->_behaviours) b->OnStartServer();
    for (auto* b : id->_behaviours) b->ClearDirtyBits();  // the spawn carries the whole state
    // Goes to each remote connection; QueueTo drops it for those not ready, who get the object
    // from ServerReady.
    for (auto& [conn, c] : _connections)
        if (conn != kLocalConnection) SendSpawn(*id, conn);
    // Last, so a host's client side starts on an object whose server side is already up.
    if (_clientIsLocal) StartClientOn(*id, owner == kLocalConnection, isPlayer);
    return true;
}

// Built per receiver, as the ownership bit differs. HandleClientMessage reads the fields in
// exactly this order.
NetWriter NetworkManager::SpawnMessage(NetworkIdentity& id, ConnectionId to) {
    NetWriter w;
    const bool owned = id._owner == to;
    w.WriteU32(id._netId);
    w.WriteU32(id.sceneId);
    w.WriteString(id.templateName());
    // Bit 1: owned by this receiver. Bit 2: a player, whoever owns it; only the two together make
    // it the local player.
    w.WriteU8(static_cast<uint8_t>((owned ? 1 : 0) | (id._isPlayer ? 2 : 0)));
    w.WriteVector3(id.transform().position());
    w.WriteQuaternion(id.transform().rotation());
    w.WriteVarUInt(id._behaviours.size());
    for (auto* b : id._behaviours) {
        // Written apart first, because the length has to stand before the state.
        NetWriter state;
        b->OnSerialize(state, true);
        w.WriteVarUInt(state.size());
        w.WriteBytes(state.data());
    }
    return w;
}

void NetworkManager::SendSpawn(NetworkIdentity& id, ConnectionId to) {
    // Saves building a message that QueueToConnection would drop.
    if (to == kLocalConnection) return;
    QueueToConnection(to, NetMessage::Spawn, SpawnMessage(id, to));
}

void NetworkManager::SpawnSceneObjects() {
    std::vector<NetworkIdentity*> scene;
    // Gathered first and spawned after, so callbacks that create or destroy objects do not disturb
    // the search.
    for (auto* id : world().FindObjectsOfType<NetworkIdentity>(true))
        if (id->sceneId != 0 && id->_netId == 0) scene.push_back(id);
    // Numbers are given out by sceneId and so do not depend on the order in which the world finds
    // the objects.
    std::sort(scene.begin(), scene.end(), [](auto* a, auto* b) { return a->sceneId < b->sceneId; });
    for (auto* id : scene) SpawnInternal(&id->gameObject(), kNoConnection, false);
}

void NetworkManager::Destroy(GameObject* go) {
    // The network side is not handled here: the world reports the destruction to ObjectDestroyed,
    // which also covers objects destroyed without this call.
    if (go) world().Destroy(go);
}

// Null both for an unknown number and for an entry whose object is gone.
NetworkIdentity* NetworkManager::FindIdentity(uint32_t netId) const {
    auto it = _spawned.find(netId);
    return it == _spawned.end() ? nullptr : it->second.get();
}

void NetworkManager::ObjectDestroyed(GameObject& go) {
    auto* id = IdentityOn(go);
    // Each manager hears of each object, so those never spawned or belonging to another manager
    // stop here.
    if (!id || id->_netId == 0 || id->_manager.get() != this) return;
    auto it = _spawned.find(id->_netId);
    // Already taken out by Destroy or one of the Clear functions, which have run the stop
    // callbacks themselves.
    if (it == _spawned.end() || it->second.get() != id) return;
    // On a host the client side ends first, the reverse of the start order in SpawnInternal.
    if (id->_isClient) StopClientOn(*id);
    if (id->_isServer) {
        for (auto* b : id->_behaviours) b->OnStopServer();
        NetWriter w;
        w.WriteU32(id->_netId);
        for (auto& [conn, c] : _connections) QueueToConnection(conn, NetMessage::Destroy, w);
    }
    _spawned.erase(it);
    // After the callbacks and the message, which still need the number and the components.
    id->Reset();
}

// Used for spawns from the server and for a host's own objects. The flags are set before the
// callbacks, so these can ask for their role.
void NetworkManager::StartClientOn(NetworkIdentity& id, bool owned, bool player) {
    id._isClient = true;
    id._isOwned = owned;
    id._isPlayer = player;
    id._startedClient = true;
    // All components start as client before any of them starts as the local player, so the second
    // callback can rely on the first having run everywhere.
    for (auto* b : id._behaviours) b->OnStartClient();
    if (id.isLocalPlayer())
        for (auto* b : id._behaviours) b->OnStartLocalPlayer();
}

void NetworkManager::StopClientOn(NetworkIdentity& id) {
    // Makes the stop happen once, whichever of the ways here comes first.
    if (!id._startedClient) return;
    id._startedClient = false;
    // Asked before _isOwned is cleared below, since isLocalPlayer() depends on it. The callbacks
    // run in the reverse order of the start.
    if (id.isLocalPlayer())
        for (auto* b : id._behaviours) b->OnStopLocalPlayer();
    for (auto* b : id._behaviours) b->OnStopClient();
    id._isClient = false;
    id._isOwned = false;
}

void NetworkManager::ClearClientObjects(bool keepScene) {
    // A copy to walk, as the loop erases from _spawned and callbacks may do so too.
    auto spawned = _spawned;
    for (auto& [netId, ref] : spawned) {
        auto* id = ref.get();
        if (!id) continue;
        StopClientOn(*id);
        if (id->_isServer) continue;  // a host's objects stay with its server
        // Before the object is destroyed, so ObjectDestroyed finds no entry and the client
        // callbacks do not run twice.
        _spawned.erase(netId);
        // False while the manager itself is being destroyed: the objects are then left to their
        // scene and only reset.
        if (_destroyObjectsOnStop) {
            if (id->sceneId == 0) world().Destroy(&id->gameObject());
            else if (!keepScene) id->gameObject().SetActive(false);
        }
        id->Reset();
    }
}

void NetworkManager::ClearServerObjects() {
    auto spawned = _spawned;
    // Emptied before the loop, so ObjectDestroyed finds no entry: OnStopServer runs once per
    // component and no Destroy message is queued for each object.
    _spawned.clear();
    for (auto& [netId, ref] : spawned) {
        auto* id = ref.get();
        if (!id) continue;
        for (auto* b : id->_behaviours) b->OnStopServer();
        // Scene objects stay in the world, so a later SpawnSceneObjects can take them up again.
        if (_destroyObjectsOnStop && id->sceneId == 0) world().Destroy(&id->gameObject());
        id->Reset();
    }
}

}  // namespace brisko
