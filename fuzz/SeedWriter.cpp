// Writes the seed batches of the net fuzz targets: a real client and a real server talk
// through a recording relay on loopback, and every frame each way becomes a seed file.
//   fuzz_seed_writer DIR   (writes DIR/fuzz_net_server/* and DIR/fuzz_net_client/*)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "FuzzNetObjects.h"
#include "engine/net/Transport.h"

using namespace brisko;
namespace fs = std::filesystem;

// Runs a server world and a client world in one process with a WebSocket relay between them,
// advancing all of them by hand. Client frames go through relayIn to relayOut and on to the
// server, answers take the reverse path, and the two onData callbacks copy the bytes before
// forwarding them. The session waits for the player and chat to appear, changes synchronised
// state, sends messages, then spawns and destroys a second player. The recordings are written out
// at the end. The exit code is 2 for a wrong argument count and 1 when setup or the wait fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    std::vector<std::vector<uint8_t>> toServer, toClient;

    World serverWorld, clientWorld;
    NetworkManager* server = fuzz::MakeManager(serverWorld, true);
    // The server must be listening before the relay is used, because the relay asks it for its
    // actual port when the client arrives.
    if (!server->StartServer() || !server->Spawn("Chat")) return 1;
    // Client-moved transforms on the client side, as the game's owner-moved players.
    NetworkManager* client = fuzz::MakeManager(clientWorld, true);

    WebSocketServer relayIn;
    WebSocketClient relayOut;
    ConnectionId inbound = -1;
    if (!relayIn.Start(0, "127.0.0.1")) return 1;
    relayIn.onConnected = [&](ConnectionId id) {
        inbound = id;
        relayOut.Connect("127.0.0.1", server->ServerPort());
    };
    relayIn.onData = [&](ConnectionId, std::span<const uint8_t> d) {
        // The span is a view of bytes owned elsewhere, so the frame is copied to outlive the
        // callback.
        toServer.emplace_back(d.begin(), d.end());
        relayOut.Send(d);
    };
    relayOut.onData = [&](std::span<const uint8_t> d) {
        toClient.emplace_back(d.begin(), d.end());
        relayIn.Send(inbound, d);
    };
    // Replaces the port 0 set by MakeManager with the relay's port, so the client reaches the
    // server through the recorder.
    client->port = relayIn.Port();
    client->StartClient();

    // The relay is polled after either world's frame, so what one side has just sent can move on
    // before the other side runs and again before the next round.
    auto frame = [&] {
        serverWorld.Frame(1.0 / 60.0);
        relayIn.Poll();
        relayOut.Poll();
        clientWorld.Frame(1.0 / 60.0);
        relayIn.Poll();
        relayOut.Poll();
    };
    auto localPlayer = [&]() -> GameObject* {
        for (auto* id : clientWorld.FindObjectsOfType<NetworkIdentity>())
            if (id->isLocalPlayer()) return &id->gameObject();
        return nullptr;
    };
    // Stops as soon as both objects exist, or gives up after 3000 frames, which is 50 seconds of
    // simulated time at 1/60 each.
    for (int i = 0; i < 3000 && (!localPlayer() || !clientWorld.FindObjectOfType<Chat>()); ++i) frame();
    GameObject* me = localPlayer();
    Chat* chat = clientWorld.FindObjectOfType<Chat>();
    if (!me || !chat) return 1;
    // connNames belongs to the class and both worlds share this process, so one entry serves the
    // client's Chat and the server's.
    Chat::connNames[me->GetComponent<NetworkIdentity>()->netId()] = "Seed";

    auto* player = me->GetComponent<fuzz::FuzzPlayer>();
    player->username = std::string("Игрок");
    player->speed = 3.5f;
    player->axis = Vector3{0, 0, 1};
    player->die = true;
    player->count = 7;
    me->transform().SetPosition({1, 2, 3});
    for (int i = 0; i < 10; ++i) frame();
    chat->SendChatMessage("hello <b>all</b>");
    player->SendCommand("CmdSay", std::string("hi"), 3);
    // The lambda is called on the spot to build the payload: one string, which is what the "Hello"
    // handler reads back.
    client->SendToServer("Hello", [] {
        NetWriter w;
        w.WriteString("there");
        return w;
    }());
    for (int i = 0; i < 10; ++i) frame();
    // Server-side traffic for the client: a second player appears, moves and leaves.
    GameObject* other = server->Spawn("Player", kNoConnection, Vector3{5, 0, 5});
    for (int i = 0; i < 10; ++i) frame();
    // Ten frames have passed since the spawn, so these changes are recorded as later updates and
    // not as part of the spawn itself.
    other->transform().SetPosition({6, 0, 7});
    other->GetComponent<fuzz::FuzzPlayer>()->count = 9;
    serverWorld.FindObjectOfType<Chat>()->UpdateUsersCount(2);
    for (int i = 0; i < 10; ++i) frame();
    server->Destroy(other);
    for (int i = 0; i < 70; ++i) frame();  // a ping and its answer

    auto write = [&](const char* target, const std::vector<std::vector<uint8_t>>& frames) {
        fs::create_directories(dir / target);
        int n = 0;
        for (auto& f : frames) {
            char name[32];
            // Numbering restarts at 000 for each target, so a rerun overwrites seeds of the same
            // number. Past 999 the name simply grows, as in seed-1000.
            std::snprintf(name, sizeof name, "seed-%03d", n++);
            std::ofstream(dir / target / name, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
        }
        std::printf("%s: %d seeds\n", target, n);
    };
    write("fuzz_net_server", toServer);
    write("fuzz_net_client", toClient);
    return 0;
}
