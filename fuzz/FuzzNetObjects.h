// The networked objects the net fuzz targets and their seed writer share.
#pragma once

#include "engine/core/Engine.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransform.h"
#include "game/network/Chat.h"

namespace brisko {

// Lets fuzz code push connections and raw bytes straight into a NetworkManager, and supplies a
// fixed set of objects for that data to act on. MakeManager creates a manager in the given world,
// points it at loopback and passes it to RegisterHandlers, which installs the builders for
// "Player" and "Chat" and a "Hello" handler for either direction. A server and a client made this
// way agree on the names they exchange.
struct NetworkManagerProbe {
    static void Connect(NetworkManager& m, ConnectionId id) { m.ServerConnected(id); }
    static void ServerData(NetworkManager& m, ConnectionId id, std::span<const uint8_t> d) { m.ServerData(id, d); }
    static void Disconnect(NetworkManager& m, ConnectionId id) { m.ServerDisconnected(id); }
    static void ClientData(NetworkManager& m, std::span<const uint8_t> d) { m.ClientData(d); }
};

namespace fuzz {

// A player with state of each kind the game synchronises.
class FuzzPlayer : public NetworkBehaviour {
public:
    FuzzPlayer() {
        syncDirection = SyncDirection::ClientToServer;
        // The string is the name a sender passes to SendCommand, so the two must match; the seed
        // writer sends "hi" and 3 for text and times.
        RegisterCommand("CmdSay", &FuzzPlayer::CmdSay);
    }
    SyncVar<std::string> username{this, ""};
    SyncVar<float> speed{this, 0.0f};
    SyncVar<Vector3> axis{this, Vector3{}};
    SyncVar<bool> die{this, false};
    SyncVar<int> count{this, 0};
    void CmdSay(std::string text, int times) {}
};

inline void RegisterHandlers(NetworkManager& m, bool ownerMoves) {
    m.playerTemplate.name = "Player";
    m.RegisterSpawnHandler("Player", [ownerMoves](World& w) {
        auto* p = w.CreateGameObject("Player");
        p->AddComponent<NetworkIdentity>();
        p->AddComponent<FuzzPlayer>();
        // The transform has a direction of its own, apart from the one FuzzPlayer sets for its
        // variables, so ownerMoves changes who moves the player and nothing else.
        p->AddComponent<NetworkTransform>()->syncDirection =
            ownerMoves ? SyncDirection::ClientToServer : SyncDirection::ServerToClient;
        return p;
    });
    m.RegisterSpawnHandler("Chat", [](World& w) {
        auto* c = w.CreateGameObject("Chat");
        c->AddComponent<NetworkIdentity>();
        c->AddComponent<Chat>();
        return c;
    });
    m.RegisterServerHandler("Hello", [](ConnectionId, NetReader& r) {
        std::string s;
        r.ReadString(s);
    });
    m.RegisterClientHandler("Hello", [](NetReader& r) {
        std::string s;
        r.ReadString(s);
    });
}

inline NetworkManager* MakeManager(World& w, bool ownerMoves) {
    auto* m = w.CreateGameObject("NetworkManager")->AddComponent<NetworkManager>();
    m->networkAddress = "127.0.0.1";
    m->serverBindAddress = "127.0.0.1";
    // Port 0 asks the system for a free port; the real number is known once the server has
    // started.
    m->port = 0;
    RegisterHandlers(*m, ownerMoves);
    return m;
}

}  // namespace fuzz
}  // namespace brisko
