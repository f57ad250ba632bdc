// Keyboard input for the offset-driven motor: acceleration curves, reversal, the gate.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "game/character/Movement.h"
#include "game/core/OverlayGate.h"
#include "engine/input/Cursor.h"
#include "game/input/KeyboardInput.h"

using namespace brisko;

namespace {

/// Records the motor's commands instead of moving anything.
class RecordingMovement : public Movement {
public:
    // One entry per Move command, zero moves included, so the size also tells how many frames sent
    // a command.
    std::vector<Vector2> moves;
    std::vector<bool> jumps;
    void Move(float h, float v) override { moves.push_back({h, v}); }
    void Jump(bool j) override { jumps.push_back(j); }
};

struct KeyWorld {
    World w;
    RecordingMovement* motor = nullptr;
    KeyboardInput* keys = nullptr;
    KeyWorld() {
        GameObject* go = w.CreateGameObject("Player");
        motor = go->AddComponent<RecordingMovement>();
        keys = go->AddComponent<KeyboardInput>();
        keys->SetMovement(motor);
        // The straight curve makes strength easy to compute: time held divided by 0.5 s. With
        // steps of 0.02 s, n steps give n / 25, so 5 steps make 0.2 and 25 reach 1.
        keys->SetAccelerationCurve(LinearCurve::Linear(0, 0, 1, 1), 0.5f);
    }
    // Calls the handler directly with a performed action, so no input system or device is needed.
    // The value holds until the next call.
    void Axis(Vector2 v) {
        CallbackContext c;
        c.phase = InputActionPhase::Performed;
        c.value = InputValue::Vector(v);
        keys->OnMove(c);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) w.Frame(0.02);
    }
    float vertical() const { return keys->strength().y; }
};

}  // namespace

TEST(KeyboardInput, HoldingRisesAlongTheCurveAndLettingGoFallsAtTheSameRate) {
    KeyWorld k;
    k.Axis({0, 1});
    k.Steps(12);
    EXPECT_NEAR(k.vertical(), 0.48f, 1e-4f);
    k.Steps(13);
    EXPECT_NEAR(k.vertical(), 1.0f, 1e-4f) << "full strength after 25 steps";
    k.Steps(5);
    EXPECT_NEAR(k.vertical(), 1.0f, 1e-4f);
    k.Axis({0, 0});
    k.Steps(25);
    EXPECT_NEAR(k.vertical(), 0.0f, 1e-4f) << "back to rest after 25 more";
    // 12 + 13 + 5 + 25 steps make 55: the motor gets a command in each frame, also while the
    // strength stands at its limit.
    EXPECT_EQ(k.motor->moves.size(), 55u);
    EXPECT_EQ(k.motor->moves.back().x, 0.0f);
}

TEST(KeyboardInput, ReversingRunsTheOldDirectionDownFirst) {
    KeyWorld k;
    k.Axis({1, 1});
    k.Steps(10);
    EXPECT_NEAR(k.keys->strength().x, 0.4f, 1e-4f);
    k.Axis({-1, -1});
    float last = k.vertical();
    int steps = 0;
    // Ten steps raised the strength to 0.4, so about ten are needed to run it down before it can
    // turn negative. The limit of 40 ends the loop if it does not.
    for (; steps < 40 && k.vertical() >= 0; ++steps) {
        k.Steps(1);
        if (k.vertical() >= 0) {
            EXPECT_LE(k.vertical(), last + 1e-6f) << "no backward strength while forward runs down";
            last = k.vertical();
        }
    }
    EXPECT_LT(k.vertical(), 0.0f);
    EXPECT_GE(steps, 10);
    EXPECT_LT(k.keys->strength().x, 0.0f) << "the horizontal axis reverses the same way";
}

TEST(KeyboardInput, TheGateHoldsItExceptForTheChat) {
    KeyWorld k;
    k.Axis({0, 1});
    k.Steps(5);
    const size_t moves = k.motor->moves.size();
    // The gate is static and shared by the tests in this process. Each provider set here is taken
    // back with nullptr, or later tests would find the input held.
    OverlayGate::Provide(OverlayMember::SettingScreen, [] { return true; });
    k.Steps(5);
    EXPECT_EQ(k.motor->moves.size(), moves) << "no move command while the settings are open";
    EXPECT_NEAR(k.vertical(), 0.2f, 1e-4f) << "the timers stand still";
    OverlayGate::Provide(OverlayMember::SettingScreen, nullptr);
    OverlayGate::Provide(OverlayMember::Chat, [] { return true; });
    k.Steps(5);
    // The 0.2 from before the hold plus five more steps, another 0.2. Had the timer run on behind
    // the settings, this would be 0.6.
    EXPECT_NEAR(k.vertical(), 0.4f, 1e-4f) << "the chat does not hold this input";
    OverlayGate::Provide(OverlayMember::Chat, nullptr);
}

TEST(KeyboardInput, JumpAndMenuPhases) {
    KeyWorld k;
    int escapes = 0;
    k.keys->OnEscDown.AddListener([&] { ++escapes; });
    // A single press passes through all three phases. It must give one jump on, one jump off and
    // one menu event, so a handler that ignored the phase would be caught by the counts.
    for (auto phase : {InputActionPhase::Started, InputActionPhase::Performed, InputActionPhase::Canceled}) {
        CallbackContext c;
        c.phase = phase;
        k.keys->OnJump(c);
        k.keys->OnMenu(c);
    }
    EXPECT_EQ(k.motor->jumps, (std::vector<bool>{true, false}));
    EXPECT_EQ(escapes, 1);
}

TEST(MenuCursor, FreesTheCursorBeforeItsFirstFrame) {
    World w;
    // Locked beforehand, since the state is static and might already be None, which would let the
    // test pass without the component doing anything.
    Cursor::lockState = CursorLockMode::Locked;
    w.CreateGameObject("Cursor")->AddComponent<MenuCursor>();
    w.Frame(0.02);
    EXPECT_EQ(Cursor::lockState, CursorLockMode::None);
}
