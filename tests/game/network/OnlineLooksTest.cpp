// What each process draws of the other players, in one process on loopback: their names
// (on every role, a host too, and after a rename), their own hair colour, and their
// animators following their owners and the server's beat.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Material.h"
#include "engine/render/Renderers.h"
#include "game/appearance/SkinManager.h"
#include "game/appearance/SkinsInfo.h"
#include "game/network/ChatOnHead.h"
#include "game/network/EtalonAnimationSync.h"
#include "game/network/PlayerDrawnState.h"
#include "game/network/PlayerNameToPref.h"
#include "tests/game/network/OnlineWorlds.h"

using namespace brisko;
using namespace brisko::test;

namespace {

constexpr int kBlack = 10, kPurple = 7;  // indices of the catalogue's colour list

// A save record with this name, wearing hair style 1 (it has a part of its own, "Back")
// in the given colour.
std::string Record(const std::string& name, int hairColor) {
    SkinsInfo s;
    s.PadLists();
    s.sexes[0] = s.sexes[1] = true;
    s.eqyuipedSex = 0;
    s.eqyuipedHair = 1;
    s.hairs[1] = true;
    s.eqyuipedHairColor = hairColor;
    s.hairColors[static_cast<size_t>(hairColor)] = true;
    s.bodyColors[0] = s.tshirtColors[1] = s.pantsColors[2] = s.shoesColors[3] = s.faces[0] = true;
    s.eqyuipedTshirt = 1;
    s.eqyuipedPants = 2;
    s.eqyuipedShoes = 3;
    return nlohmann::json({{"USER_NAME_KEY", name}, {"USER_SKIN_KEY", s.ToJson()}}).dump();
}

// Joins and waits until the player plays under its name and look. One at a time: the
// worlds of this process share the save store's and the motor's singletons, so a player
// reads its own record only while its world holds the newest of them.
GamePeer* Join(OnlineWorlds& net, const std::string& name, int hairColor) {
    GamePeer& c = net.Join(name);
    c.prefs->SetString("save", Record(name, hairColor));
    if (!net.Until([&] { return c.Local() && c.Local()->UserName() == name && !c.Local()->skin_data.get().empty(); }))
        return nullptr;
    return &c;
}

bool Near(const Color& a, const Color& b) {
    return std::fabs(a.r - b.r) < 1e-4f && std::fabs(a.g - b.g) < 1e-4f && std::fabs(a.b - b.b) < 1e-4f;
}

Animator* AnimatorOf(PlayerNetworkResolver* p) { return p ? p->GetComponentInChildren<Animator>(true) : nullptr; }

}  // namespace

TEST(OnlineLooks, EveryRoleLabelsTheOthersAndARenameReachesTheChatAndTheLabels) {
    OnlineWorlds net;
    ASSERT_TRUE(net.started);
    GamePeer* a = Join(net, "Anna", kBlack);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(net.Until([&] { return a->Local()->UserName() == "Anna"; }));
    EXPECT_EQ(Chat::localPlayerName, "Anna") << "the chat's local name is the player's";
    EXPECT_EQ(a->Local()->nameLabel()->userName, "Anna");
    EXPECT_EQ(PlayerDrawnState::Label(*a->Local()), "") << "no name over one's own head";

    // A rename after the local player started (the panel's end of editing).
    auto* panel = a->world.FindObjectOfType<PlayerNameToPref>(true);
    ASSERT_NE(panel, nullptr);
    panel->SetNewName("Annika");
    const uint32_t id = a->Local()->netId();
    EXPECT_EQ(Chat::localPlayerName, "Annika");
    EXPECT_EQ(a->Local()->nameLabel()->userName, "Annika");
    ASSERT_TRUE(net.Until([&] { return Chat::connNames[id] == "Annika"; })) << "the server's registry follows";

    // A host sees the names of the players who join it, and they see the host's.
    GamePeer host(ObstacleNetworkManager::kOnlineScene);
    host.prefs->SetString("save", Record("Hana", kPurple));
    host.manager->port = 0;
    ASSERT_TRUE(host.manager->StartHost());
    ASSERT_TRUE(nettest::PumpUntil([&] {
        host.world.Frame(1.0 / 60.0);
        net.Frame();
    }, [&] { return host.Local() && host.Local()->UserName() == "Hana"; }, 100000, 10.0));
    GamePeer guest("BriskoMenu");
    guest.prefs->SetString("save", Record("Gus", kBlack));
    guest.manager->port = host.manager->ServerPort();
    guest.manager->StartClient();
    auto labelOf = [](GamePeer& viewer, const std::string& name) -> std::string {
        for (auto* p : viewer.Players())
            if (p->UserName() == name) return PlayerDrawnState::Label(*p);
        return "<absent>";
    };
    const bool named = nettest::PumpUntil([&] {
        host.world.Frame(1.0 / 60.0);
        guest.world.Frame(1.0 / 60.0);
        net.Frame();
    }, [&] { return labelOf(host, "Gus") == "Gus" && labelOf(guest, "Hana") == "Hana"; }, 100000, 10.0);
    EXPECT_TRUE(named) << "host shows Gus as \"" << labelOf(host, "Gus") << "\", Gus shows Hana as \""
                       << labelOf(guest, "Hana") << "\"";
}

TEST(OnlineLooks, EachPlayersHairKeepsItsOwnColourOnEveryClient) {
    OnlineWorlds net;
    ASSERT_TRUE(net.started);
    GamePeer* a = Join(net, "Anna", kPurple);
    GamePeer* b = Join(net, "Boris", kBlack);
    ASSERT_TRUE(a && b);
    const Color purple = SkinManager::Colors()[kPurple], black = SkinManager::Colors()[kBlack];
    const uint32_t annaId = a->Local()->netId(), borisId = b->Local()->netId();
    auto hair = [](GamePeer& viewer, uint32_t id) {
        PlayerNetworkResolver* p = viewer.Player(id);
        return p ? PlayerDrawnState::HairColor(*p) : std::nullopt;
    };
    ASSERT_TRUE(net.Until([&] {
        auto ab = hair(*b, annaId), bb = hair(*b, borisId), aa = hair(*a, annaId), ba = hair(*a, borisId);
        return ab && bb && aa && ba && Near(*ab, purple) && Near(*bb, black) && Near(*aa, purple) && Near(*ba, black);
    })) << "each viewer draws Anna purple and Boris black";
    // Every part of the style, not only its first piece.
    Transform* style = b->Player(annaId)->transform().Find("Model/Model/Head/Hair/Style1");
    ASSERT_NE(style, nullptr);
    for (auto* r : style->gameObject().GetComponentsInChildren<MeshRenderer>(true))
        EXPECT_TRUE(Near(r->sharedMaterial()->GetColor("_MainColor"), purple)) << r->gameObject().name;
}

TEST(OnlineLooks, ARemoteAnimatorFollowsItsOwnerAndPlaysInStepAfterTheBeat) {
    OnlineWorlds net;
    ASSERT_TRUE(net.started);
    GamePeer* a = Join(net, "Anna", kBlack);
    GamePeer* b = Join(net, "Boris", kBlack);
    ASSERT_TRUE(a && b);
    const uint32_t annaId = a->Local()->netId();
    Animator* own = AnimatorOf(a->Local());
    Animator* seen = AnimatorOf(b->Player(annaId));
    ASSERT_TRUE(own && seen);
    net.Frames(30);
    EXPECT_EQ(seen->currentStateName(), own->currentStateName());

    // Frames from the owner's state change to the remote copy's: the sync interval (three
    // frames) and the loopback's delivery, no more.
    auto lag = [&](const char* state) {
        int frames = 0;
        EXPECT_TRUE(net.Until([&] { return own->IsInState(state); })) << state;
        while (!seen->IsInState(state) && frames < 60) {
            net.Frame();
            ++frames;
        }
        return frames;
    };
    InputSystem& input = InputSystem::Ensure(a->world);
    input.keyboard().Press("w");
    EXPECT_LE(lag("Run"), 8) << "walking";
    input.keyboard().Press("space");
    EXPECT_LE(lag("Jump"), 8) << "jumping";
    input.keyboard().Release("space");
    EXPECT_TRUE(net.Until([&] { return own->IsInState("Run") && seen->IsInState("Run"); }));

    // The server's beat: both play Anna's run from the same point.
    auto* clockA = a->world.FindObjectOfType<EtalonAnimationSync>();
    auto* clockB = b->world.FindObjectOfType<EtalonAnimationSync>();
    ASSERT_TRUE(clockA && clockB);
    const float beforeA = clockA->LastTimeUpdateCall(), beforeB = clockB->LastTimeUpdateCall();
    ASSERT_TRUE(net.Until([&] {
        return clockA->LastTimeUpdateCall() != beforeA && clockB->LastTimeUpdateCall() != beforeB;
    }, 4.0)) << "a beat within its period";
    ASSERT_TRUE(own->IsInState("Run") && seen->IsInState("Run"));
    const float gap = std::fabs(own->normalizedTime() - seen->normalizedTime());
    EXPECT_LT(std::min(gap, 1.0f - gap), 0.1f) << own->normalizedTime() << " and " << seen->normalizedTime();
    input.keyboard().Release("w");
}
