// Online play end to end in one process: a server playing the online course, clients
// switched there from the menu, their players seeing each other, and what the server
// refuses from them.
#include <gtest/gtest.h>

#include "engine/input/InputSystem.h"
#include "engine/net/NetworkIdentity.h"
#include "engine/net/NetworkTransform.h"
#include "game/character/AnimatorController.h"
#include "game/character/RobloxController.h"
#include "game/network/ChatOnHead.h"
#include "game/network/JumperAudio.h"
#include "tests/game/network/OnlineWorlds.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Plays whole sessions in one process: a server and its clients each have their own world, and the
// tests step them together and compare the copies of one object by its network id. Joining goes
// from the menu through the scene switch to a spawned player, and only then can a test steer, chat
// or send commands. Changes cross real connections, so a test waits for a condition or runs some
// frames before it looks. Refusals are read from the captured log as well as from the state left
// on the server.
bool InCourse(GamePeer& p) { return p.world.activeScene().name() == ObstacleNetworkManager::kOnlineScene; }

// Puts one capturing logger behind both the general and the transport log and restores the earlier
// ones at the end. The logger has to be the first member, since the two after it pass it on while
// they are initialised. Tests declare this object before the worlds, so it outlives them and their
// shutdown is still captured.
struct Logs {
    Logs() : logs(std::make_shared<CapturingLogger>()), prev(Log::SetLogger(logs)), prevT(TransportLog::SetLogger(logs)) {}
    ~Logs() {
        Log::SetLogger(prev);
        TransportLog::SetLogger(prevT);
    }
    std::shared_ptr<CapturingLogger> logs;
    std::shared_ptr<ILogger> prev, prevT;
};

}  // namespace

TEST(OnlinePlay, ClientsAreSwitchedToTheCourseSeeEachOtherAndLeave) {
    Logs log;
    OnlineWorlds net;
    ASSERT_TRUE(net.started);
    GamePeer* a = net.JoinAndPlay("Anna");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(InCourse(*a)) << "the server switched the client from the menu to the online course";
    EXPECT_EQ(net.server->manager->CurrentPlayersCount(), 1);
    // The player object can be there before its name has arrived, so the name is waited for.
    ASSERT_TRUE(net.Until([&] { return a->Local()->UserName() == "Anna"; }));

    // The local copy is playable; its own label shows no name.
    PlayerNetworkResolver* annaHere = a->Local();
    EXPECT_TRUE(annaHere->GetComponent<RobloxController>()->enabled());
    EXPECT_EQ(annaHere->nameLabel()->LabelText(), "");

    // A late joiner gets everything already there: Anna with her name over her head, and
    // the server's moving platforms where the server has them.
    net.Frames(60);
    // The 60 frames before this join let the platforms move away from where the scene puts them,
    // so a client that only loaded the scene would have them in the wrong place.
    GamePeer* b = net.JoinAndPlay("Boris");
    ASSERT_NE(b, nullptr);
    // The network id is the same in each world, so it finds Anna's copy in Boris's world. It is
    // kept as a number because her own object goes away when she leaves.
    const uint32_t annaId = annaHere->netId();
    ASSERT_TRUE(net.Until([&] {
        auto* seen = b->Player(annaId);
        return seen && seen->nameLabel()->LabelText() == "Anna";
    }));
    PlayerNetworkResolver* annaThere = b->Player(annaId);
    EXPECT_FALSE(annaThere->isLocalPlayer());
    EXPECT_FALSE(annaThere->GetComponent<RobloxController>()->enabled()) << "another player's copy is not steered";
    EXPECT_TRUE(annaThere->GetComponent<AnimatorController>()->enabled()) << "but animates from the synchronised state";
    EXPECT_EQ(net.server->manager->CurrentPlayersCount(), 2);
    ASSERT_TRUE(net.Until([&] { return Chat::Instance && b->world.FindObjectOfType<Chat>()->CurrentPlayers() == 2; }));
    // The names are held in a static map that the worlds in this process share, so its size is
    // checked once and not per client.
    EXPECT_EQ(Chat::connNames.size(), 2u);
    EXPECT_EQ(Chat::connNames[annaId], "Anna");

    auto platformZ = [](GamePeer& p) { return p.world.FindByPath("Carrier")->transform().position().z; };
    EXPECT_NEAR(platformZ(*b), platformZ(*net.server), 0.6f) << "platforms move on the server and reach clients";

    // Anna walks: Boris sees her move and walk.
    InputSystem& input = InputSystem::Ensure(a->world);
    const Vector3 before = annaHere->transform().position();
    input.keyboard().Press("w");
    bool sawWalking = false;
    // The walking flag is gathered over all frames of the walk, because it may come later than the
    // movement starts.
    net.Until([&] {
        sawWalking = sawWalking || annaThere->IsMoving();
        return (annaHere->transform().position() - before).magnitude() > 3.0f;
    });
    input.keyboard().Release("w");
    EXPECT_TRUE(sawWalking);
    // No frame has run since the key was released, so the copy still holds the walking input.
    EXPECT_GT(annaThere->GetComponent<AnimatorController>()->AxisMove.magnitude(), 0.5f);
    // The copy runs behind the original, so it gets 90 frames, which is 1.5 s at 60 frames a
    // second, to catch up and come to rest.
    net.Frames(90);
    EXPECT_LT((annaThere->transform().position() - annaHere->transform().position()).magnitude(), 0.5f);
    EXPECT_FALSE(annaThere->IsMoving());

    // Anna leaves: she is gone for Boris and the server, and back in the menu herself.
    a->manager->StopClient();
    // Both ends are waited for together, since Boris's world learns of the removal later than the
    // server.
    ASSERT_TRUE(net.Until([&] { return b->Player(annaId) == nullptr && net.server->manager->CurrentPlayersCount() == 1; }));
    EXPECT_EQ(Chat::connNames.count(annaId), 0u);
    net.Frames(2);
    EXPECT_EQ(a->world.activeScene().name(), "BriskoMenu");
    EXPECT_TRUE(log.logs->Contains("[Disconnect]: New players count = 1"));
}

TEST(OnlinePlay, ConnectionsWithoutAPlayerAreNeitherCountedNorNamed) {
    OnlineWorlds net;
    ASSERT_TRUE(net.started);
    GamePeer* a = net.JoinAndPlay("Anna");
    ASSERT_NE(a, nullptr);
    // A raw connection that never loads the course: it gets no player.
    WebSocketClient raw;
    // This client belongs to no world, so nothing steps it and the loop below has to poll it by
    // hand.
    raw.Connect("127.0.0.1", net.server->manager->ServerPort());
    net.Until([&] {
        raw.Poll();
        return net.server->manager->Connections().size() == 2;
    });
    // The extra frames give the server time to count the bare connection, so the 1 below is not
    // just an early reading.
    net.Frames(30);
    EXPECT_EQ(net.server->manager->CurrentPlayersCount(), 1);
    raw.Disconnect();
    net.Until([&] { return net.server->manager->Connections().size() == 1; });
    net.Frames(5);
    EXPECT_EQ(net.server->manager->CurrentPlayersCount(), 1) << "only connections that had a player count";
    EXPECT_EQ(Chat::connNames.size(), 1u);
}

TEST(OnlinePlay, SaveLookupAnswersOnlyAConnectionsOwnSaveKey) {
    Logs log;
    OnlineWorlds net;
    const std::string guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    net.server->prefs->SetString(guid, "anna's save");
    // The record exists under "save", so the refusal of that key comes from its form and not from
    // a missing entry.
    net.server->prefs->SetString("save", "the server's own record");
    GamePeer* a = net.JoinAndPlay("Anna");
    GamePeer* b = net.JoinAndPlay("Boris");
    ASSERT_TRUE(a && b);
    auto* serverAnna = net.server->Player(a->Local()->netId());
    auto* serverBoris = net.server->Player(b->Local()->netId());

    // The cases build on each other and must keep their order. The third ties the save to Anna,
    // which is why her next key is refused and why Boris cannot have the same save afterwards.
    struct Case {
        GamePeer* who;
        std::string key;
        bool answered;
        const char* why;
    } cases[] = {
        {a, "save", false, "not a save key"},
        {a, "../prefs", false, "not a save key"},
        {a, guid, true, ""},
        {a, "11111111-2222-3333-4444-555555555555", false, "it asked for another save before"},
        {b, guid, false, "that save is in use by another player"},
    };
    for (auto& c : cases) {
        // Cleared for each case, so an answer or a warning from the case before cannot satisfy
        // this one.
        log.logs->Clear();
        c.who->Local()->TryGetSave(c.key);
        // The request travels to the server and the answer back, which takes several frames.
        net.Frames(20);
        EXPECT_EQ(log.logs->Contains("Apply data from server"), c.answered) << c.key;
        if (!c.answered) {
            EXPECT_TRUE(log.logs->Contains(LogLevel::Warning, c.why)) << c.key;
        }
    }
    EXPECT_EQ(serverAnna->User_GUID, guid);
    // A refused request must not leave a key behind, so Boris's entry is still empty.
    EXPECT_EQ(serverBoris->User_GUID, "");
}

TEST(OnlinePlay, AClientRemovesOnlyItsOwnSelfRemovingObject) {
    Logs log;
    OnlineWorlds net;
    auto makeJumper = [](World& w) {
        auto* go = w.CreateGameObject("Jumper");
        go->AddComponent<NetworkIdentity>();
        go->AddComponent<JumperAudio>();
        return go;
    };
    // Server and client each need a handler under the same name, because each builds its own copy
    // of the object. Both are registered before the spawn.
    net.server->manager->RegisterSpawnHandler("Jumper", makeJumper);
    GamePeer* a = net.JoinAndPlay("Anna");
    ASSERT_NE(a, nullptr);
    a->manager->RegisterSpawnHandler("Jumper", makeJumper);
    // Anna is the only one connected at this point, so the first connection is hers.
    const ConnectionId annaConn = net.server->manager->Connections().front();
    GameObject* jumper = net.server->manager->Spawn("Jumper", annaConn);
    const uint32_t jumperId = jumper->GetComponent<NetworkIdentity>()->netId();
    const uint32_t platformId = net.server->world.FindByPath("Carrier")->GetComponent<NetworkIdentity>()->netId();
    // The command below is sent through Anna's own copy of the jumper, so that copy has to exist
    // first.
    ASSERT_TRUE(net.Until([&] { return a->manager->FindIdentity(jumperId) != nullptr; }));

    // A crafted removal of a platform through Anna's own jumper is refused.
    a->manager->FindIdentity(jumperId)->GetComponent<JumperAudio>()->SendCommand("CmdDestroyObject", platformId);
    net.Frames(10);
    // The platform has to survive, and the log line after it shows that the command arrived and
    // was turned down rather than lost.
    EXPECT_NE(net.server->manager->FindIdentity(platformId), nullptr);
    EXPECT_TRUE(log.logs->Contains(LogLevel::Warning, "is not its own"));

    // The jumper removes itself for everyone after its time (2 s).
    ASSERT_TRUE(net.Until([&] {
        return net.server->manager->FindIdentity(jumperId) == nullptr && a->manager->FindIdentity(jumperId) == nullptr;
    }));
}
