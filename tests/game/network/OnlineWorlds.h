// A dedicated server and clients of the game in headless worlds of one process, on
// loopback: the server plays the online course, clients start in the menu and are
// switched to the course by the server. Stepped with exact frame times, bounded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/brisko/GameApp.h"
#include "engine/core/Engine.h"
#include "engine/net/NetTestUtil.h"
#include "game/network/Chat.h"
#include "game/network/ObstacleNetworkManager.h"
#include "game/network/PlayerNetworkResolver.h"
#include "tests/support/MemoryWorld.h"

namespace brisko::test {

struct GamePeer {
    explicit GamePeer(const std::string& scene) : world(MemoryOptions(prefs)) {
        world.LoadSceneNow(scene);
        auto tpl = world.LoadTemplate("NetworkManager");
        manager = world.Instantiate(*tpl)->GetComponent<ObstacleNetworkManager>();
        manager->networkAddress = "127.0.0.1";
        manager->serverBindAddress = "127.0.0.1";
    }
    std::vector<PlayerNetworkResolver*> Players() {
        std::vector<PlayerNetworkResolver*> out;
        for (auto* p : world.FindObjectsOfType<PlayerNetworkResolver>())
            if (p->netId() != 0) out.push_back(p);
        return out;
    }
    PlayerNetworkResolver* Player(uint32_t netId) {
        for (auto* p : Players())
            if (p->netId() == netId) return p;
        return nullptr;
    }
    PlayerNetworkResolver* Local() {
        for (auto* p : Players())
            if (p->isLocalPlayer()) return p;
        return nullptr;
    }

    MemoryPrefs* prefs = nullptr;
    World world;
    ObstacleNetworkManager* manager = nullptr;
};

struct OnlineWorlds {
    OnlineWorlds() {
        static bool registered = [] {
            RegisterGameTypes();
            return true;
        }();
        (void)registered;
        server = std::make_unique<GamePeer>(ObstacleNetworkManager::kOnlineScene);
        server->manager->port = 0;
        started = server->manager->StartServer();
    }
    GamePeer& Join(const std::string& name) {
        clients.push_back(std::make_unique<GamePeer>("BriskoMenu"));
        GamePeer& c = *clients.back();
        // The name comes from the player's own save record, as in the game.
        c.prefs->SetString("save", nlohmann::json({{"USER_NAME_KEY", name}}).dump());
        c.manager->port = server->manager->ServerPort();
        c.manager->StartClient();
        return c;
    }
    /// Joins and waits until the client holds its own player in the online course.
    GamePeer* JoinAndPlay(const std::string& name) {
        GamePeer& c = Join(name);
        if (!Until([&] { return c.Local() != nullptr; })) return nullptr;
        return &c;
    }
    void Frame() {
        server->world.Frame(1.0 / 60.0);
        for (auto& c : clients) c->world.Frame(1.0 / 60.0);
    }
    bool Until(const std::function<bool()>& done, double seconds = 10.0) {
        return nettest::PumpUntil([&] { Frame(); }, done, 100000, seconds);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    std::unique_ptr<GamePeer> server;
    std::vector<std::unique_ptr<GamePeer>> clients;
    bool started = false;
};

}  // namespace brisko::test
