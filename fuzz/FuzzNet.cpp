// Batches from a peer, as the network manager reads them: FUZZ_NET_SERVER feeds what a
// client sends to a server (commands, owner state with a transform, pings, custom
// messages), FUZZ_NET_CLIENT what a server sends to a client (spawns, states, calls,
// destroys). Each input is one batch.
#include <memory>
#include <span>

#include "FuzzSupport.h"
#include "engine/core/Engine.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkManager.h"
#include "engine/net/NetworkTransform.h"
#include "engine/net/Transport.h"
#include "game/network/Chat.h"
#include "FuzzNetObjects.h"


using namespace brisko;
using fuzz::MakeManager;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceLogs();
    TransportLog::SetLogger(std::make_shared<fuzz::SilentLogger>());
    std::span<const uint8_t> batch(data, size);
#if defined(FUZZ_NET_SERVER)
    static World* world = [] {
        auto* w = new World();
        NetworkManager* m = MakeManager(*w, true);
        if (!m->StartServer() || !m->Spawn("Chat")) __builtin_trap();
        return w;
    }();
    // One connection and its player (network identity 2, the chat is 1) for every input,
    // so seeds can name them; the server must take any sequence of batches.
    static NetworkManager* mgr = [] {
        auto* m = world->FindObjectOfType<NetworkManager>();
        NetworkManagerProbe::Connect(*m, 1000);
        if (GameObject* p = m->PlayerOf(1000)) Chat::connNames[p->GetComponent<NetworkIdentity>()->netId()] = "Fuzz";
        return m;
    }();
    NetworkManagerProbe::ServerData(*mgr, 1000, batch);
    world->Frame(1.0 / 60.0);
#elif defined(FUZZ_NET_CLIENT)
    // A real server to hold the client's connection; the batch goes straight to the client.
    static World* serverWorld = [] {
        auto* w = new World();
        if (!MakeManager(*w, false)->StartServer()) __builtin_trap();
        return w;
    }();
    static NetworkManager* server = serverWorld->FindObjectOfType<NetworkManager>();
    static World* clientWorld = new World();
    static NetworkManager* client = [] {
        NetworkManager* m = MakeManager(*clientWorld, false);
        m->port = server->ServerPort();
        return m;
    }();
    for (int i = 0; i < 2000 && !client->IsClientConnected(); ++i) {
        if (!client->isClient()) client->StartClient();
        serverWorld->Frame(1.0 / 60.0);
        clientWorld->Frame(1.0 / 60.0);
    }
    if (!client->IsClientConnected()) __builtin_trap();
    NetworkManagerProbe::ClientData(*client, batch);
    clientWorld->Frame(1.0 / 60.0);
    // The next input starts from a client without this one's objects.
    client->StopClient();
    clientWorld->Frame(1.0 / 60.0);
    serverWorld->Frame(1.0 / 60.0);
#endif
    return 0;
}
