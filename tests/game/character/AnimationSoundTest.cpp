/*
 * Drives the animation parameters, the movement sounds and the floor detection of one character in
 * a headless world. Input events, or remote values, are passed straight to the components, some
 * frames are run, and the animator parameters, audio sources or parent transform are then read
 * back. The overlay state that silences footsteps is reached through static calls and not through
 * the world, so a test that sets a provider has to remove it again.
 */
#include <cmath>
#include <limits>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "game/character/AnimatorController.h"
#include "game/character/FloorDetection.h"
#include "game/core/OverlayGate.h"
#include "tests/game/character/CharacterWorld.h"

using namespace brisko;
using namespace brisko::test;

namespace {

// Builds a performed event with only the x axis set. The footsteps test also uses it as a move
// event, since both carry a 2D vector.
CallbackContext Look(float x) {
    CallbackContext c;
    c.phase = InputActionPhase::Performed;
    c.value = InputValue::Vector({x, 0});
    return c;
}

/// A character with the motor, an animated model and its sounds.
struct AnimWorld : CharacterWorld {
    AnimatorController* anim = nullptr;
    Animator* animator = nullptr;
    PlayerSounds* sounds = nullptr;
    AudioSource *walk = nullptr, *jump = nullptr, *land = nullptr;

    // The player comes first because the model and the three sounds are parented to it. Each
    // object exists before the JSON fields that name it by path, such as "Player/Walk", are
    // applied. With local false the character acts as another player's, which changes the footstep
    // rules tested below.
    void AddAnimated(Vector3 feet, bool local = true) {
        AddPlayer(feet);
        GameObject* model = w.CreateGameObject("Model", &player->transform());
        animator = model->AddComponent<Animator>();
        animator->SetGraph(AnimatorGraph::BlockCharacter());
        anim = player->AddComponent<AnimatorController>();
        nlohmann::json f = {{"_animators", {"Player/Model"}}, {"_groundCheck", "Player"}, {"IsLocalPlayer", local}};
        ReadFields(*anim, f);
        auto source = [&](const char* name, const char* clip) {
            auto* s = w.CreateGameObject(name, &player->transform())->AddComponent<AudioSource>();
            s->SetClip(SynthesizeClip(clip));
            return s;
        };
        walk = source("Walk", "footstep");
        jump = source("Jump", "jump");
        land = source("Land", "landing");
        sounds = player->AddComponent<PlayerSounds>();
        nlohmann::json s = {{"_controller", "Player"}, {"_walk", "Player/Walk"}, {"_jump", "Player/Jump"},
                            {"_land", "Player/Land"}};
        ReadFields(*sounds, s);
    }
};

}  // namespace

TEST(AnimatorController, ParametersFollowTheMotorState) {
    AnimWorld t;
    t.AddFloor();
    t.AddAnimated({0, 0, 0});
    std::vector<bool> changes;
    t.anim->MovingStateChange.AddListener([&](bool g) { changes.push_back(g); });
    t.Settle();
    // Settling may already have reported a change, so the list is emptied and holds just what the
    // jump causes.
    changes.clear();
    EXPECT_FALSE(t.animator->GetBool("Jump"));
    EXPECT_FALSE(t.animator->GetBool("Run"));

    CallbackContext move;
    move.phase = InputActionPhase::Performed;
    move.value = InputValue::Vector({0, 1});
    // Both components need the event: the controller keeps the axis for the animation, while the
    // motor does the walking.
    t.anim->OnMove(move);
    t.motor->OnMove(move);
    t.Run(0.2);
    EXPECT_TRUE(t.animator->GetBool("Run"));
    EXPECT_EQ(t.anim->AxisMove, (Vector3{0, 1, 0}));

    t.motor->OnJump();
    t.Run(0.3);
    EXPECT_TRUE(t.animator->GetBool("Jump"));
    t.Run(2);
    EXPECT_FALSE(t.animator->GetBool("Jump"));
    // Starting on the ground: one change when leaving it, one when landing.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST(AnimatorController, BlendFromTheLookInput) {
    struct Case {
        const char* name;
        float blend, lookX, dt, expect;
    };
    // The expected values fit blend + look × frame time × 10, held to -1..1. For example 0.5 ×
    // 0.02 × 10 = 0.1, while 0.95 + 5 × 0.02 × 10 = 1.95 ends at 1. A look of 0.05 would add 0.01
    // but falls inside the dead zone.
    const Case cases[] = {
        {"inside the dead zone nothing changes", 0, 0.05f, 0.02f, 0},
        {"0.5 for a frame of 0.02 raises it by 0.1", 0, 0.5f, 0.02f, 0.1f},
        {"it never passes 1", 0.95f, 5, 0.02f, 1},
        {"nor -1", -0.95f, -5, 0.02f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimWorld t;
        t.AddAnimated({0, 5, 0});
        t.anim->SetBlend(c.blend);
        t.w.Frame(c.dt);  // so that Time::deltaTime is the frame's
        // Set a second time because a frame by itself can change the blend, as the last part of
        // this test shows. OnLook must start from exactly the value in the table.
        t.anim->SetBlend(c.blend);
        t.anim->OnLook(Look(c.lookX));
        EXPECT_NEAR(t.anim->Blend(), c.expect, 1e-5f);
    }
    // 0.06 with a frame of 0.03 drops to -0.09, then rises again to 0.06 in the same frame.
    AnimWorld t;
    t.AddAnimated({0, 5, 0});
    // The step is 0.15 each way for this frame, so a blend this close to zero overshoots and comes
    // back instead of settling at 0.
    t.anim->SetBlend(0.06f);
    t.w.Frame(0.03);
    EXPECT_NEAR(t.anim->Blend(), 0.06f, 1e-5f);
    EXPECT_NEAR(t.animator->GetFloat("Blend"), 0.06f, 1e-5f);
}

TEST(AnimatorController, RemoteValuesAreSanitised) {
    AnimWorld t;
    t.AddAnimated({0, 5, 0}, /*local=*/false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    t.anim->SetRemoteAxisMove({1, 0, 0});
    t.anim->SetRemoteAxisMove({nan, 0, 0});
    EXPECT_EQ(t.anim->AxisMove, (Vector3{1, 0, 0})) << "a non-finite vector is ignored";
    t.anim->SetRemoteAxisMove({inf, 0, 0});
    EXPECT_EQ(t.anim->AxisMove, (Vector3{1, 0, 0}));
    // Squaring 1e30 overflows a float, so a plain length would be infinite and dividing by it
    // would give zero. The result must still have the limit's length of 1.5.
    t.anim->SetRemoteAxisMove({1e30f, 1e30f, 0});
    EXPECT_NEAR(t.anim->AxisMove.magnitude(), 1.5f, 1e-4f);
    // The limit of 1.5 lies just above the diagonal's length of about 1.414, so two keys held
    // together are not shortened.
    t.anim->SetRemoteAxisMove({1, 1, 0});
    EXPECT_NEAR(t.anim->AxisMove.magnitude(), std::sqrt(2.0f), 1e-5f) << "a keyboard diagonal passes";
    t.anim->SetBlend(7);
    EXPECT_EQ(t.anim->Blend(), 1.0f);
    // NaN compares false with everything and can slip through a clamp, so the earlier value of 1
    // has to survive.
    t.anim->SetBlend(nan);
    EXPECT_EQ(t.anim->Blend(), 1.0f);

    GameObject* dir = t.w.CreateGameObject("Direction");
    auto* md = dir->AddComponent<ModelDirection>();
    md->OnAvatarMove({0, 0, 1});
    md->OnAvatarMove({nan, 0, 0});
    EXPECT_EQ(md->axisMove(), (Vector3{0, 0, 1}));
    md->OnAvatarMove({0, 0, 100});
    EXPECT_NEAR(md->axisMove().magnitude(), 1.5f, 1e-4f);
}

TEST(PlayerSounds, FootstepsAndLandingFollowTheirSilenceRules) {
    struct Case {
        const char* name;
        bool local;
        OverlayMember overlay;
        bool footsteps;
    };
    const Case cases[] = {
        {"local, settings open: keeps walking", true, OverlayMember::SettingScreen, true},
        {"local, chat open: silent", true, OverlayMember::Chat, false},
        {"remote, settings open: silent", false, OverlayMember::SettingScreen, false},
        {"remote, chat open: keeps walking", false, OverlayMember::Chat, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimWorld t;
        t.AddFloor();
        t.AddAnimated({0, 0, 0}, c.local);
        t.Settle();
        // The provider is shared by all worlds. It is set after settling, so the overlay opens on
        // a character already standing, and it is removed at the end of each case to keep the next
        // one unaffected.
        OverlayGate::Provide(c.overlay, [] { return true; });
        if (c.local) {
            t.anim->OnMove(Look(1));
        } else {
            // A remote character gets its grounded flag and axis set by hand here, in place of the
            // move event used for the local one.
            t.anim->IsGrounded = true;
            t.anim->SetRemoteAxisMove({1, 0, 0});
        }
        t.Frame();
        EXPECT_EQ(t.walk->isPlaying(), c.footsteps);
        OverlayGate::Provide(c.overlay, nullptr);
    }

    AnimWorld t;
    t.AddAnimated({0, 5, 0});
    t.sounds->PlayJumpLand(true);
    EXPECT_TRUE(t.land->isPlaying());
    // A restart would put the play position back to the beginning, so a position later than this
    // one shows the clip simply went on.
    const float at = t.land->time();
    t.w.Frame(0.05);
    t.sounds->PlayJumpLand(true);
    EXPECT_GT(t.land->time(), at) << "a landing sound still playing is not restarted";
    t.sounds->PlayJumpLand(false);
    EXPECT_TRUE(t.jump->isPlaying());
}

TEST(FloorDetection, LandingOnATaggedFloorRidesWithItsHolderOnce) {
    CharacterWorld t;
    GameObject* ship = t.w.CreateGameObject("Ship");
    BoxCollider* deck = t.AddFloor(0, {20, 1, 20});
    deck->gameObject().tag = "Sea";
    // The tagged collider is a child of the ship. The character must end up under the holder named
    // in the tag element, not under the deck it touches.
    deck->gameObject().transform().SetParent(&ship->transform());
    t.AddPlayer({0, 0.5f, 0});
    auto* floor = t.player->AddComponent<FloorDetection>();
    FloorDetection::TagElement e;
    e.TagName = "Sea";
    e.Holder = Ref<Transform>(&ship->transform());
    int found = 0;
    e.OnFoundAction.AddListener([&] { ++found; });
    // The listener is added before this move, because afterwards e no longer holds the element
    // that is in the list.
    floor->Tags.push_back(std::move(e));
    nlohmann::json f = {{"_controller", "Player"}};
    CharacterWorld::ReadFields(*floor, f);
    std::vector<std::string> changes;
    floor->OnChangeFloor.AddListener([&](std::string tag) { changes.push_back(tag); });
    t.Run(1);
    EXPECT_EQ(t.player->transform().parent(), &ship->transform());
    EXPECT_EQ(changes, (std::vector<std::string>{"Sea"}));
    EXPECT_EQ(found, 1);
    // The character began with its feet at 0.5, so its position returns to 0.5 + 0.82 = 1.32,
    // although it has since landed and been given a new parent.
    floor->Respawn();
    EXPECT_NEAR(t.player->transform().position().y, 0.5f + kFeet, 1e-4f) << "back where it was before its first frame";
}
