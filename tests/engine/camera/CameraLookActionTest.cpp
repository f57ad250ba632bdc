/*
 * Feeds mouse movement through an input action into a virtual camera and checks the angles its aim
 * reaches. Each frame the action turns the movement into a look value, the input provider hands
 * that to the aim, and each axis turns by value x maximum speed x frame time.
 */
#include <gtest/gtest.h>

#include "engine/camera/CameraBrain.h"
#include "engine/input/InputActions.h"
#include "engine/input/InputSystem.h"

using namespace brisko;

// The desktop look binding: pointer delta, vertical inverted, scaled by 0.05.
TEST(CameraLookAction, PointerLookActionTurnsTheAim) {
    World w;
    auto& input = InputSystem::Ensure(w);
    auto asset = InputActionAsset::FromJson(std::string_view(R"json({"maps": [{"name": "Player",
        "actions": [{"name": "Look", "type": "Value", "expectedControlType": "Vector2"}],
        "bindings": [{"path": "<Pointer>/delta", "action": "Look",
                      "processors": "InvertVector2(invertX=false),ScaleVector2(x=0.05,y=0.05)"}]}]})json"));
    asset->Enable();

    w.CreateGameObject("Main Camera")->AddComponent<CameraBrain>();
    auto* go = w.CreateGameObject("vcam");
    go->AddComponent<VirtualCamera>();
    auto* aim = go->AddComponent<PanTiltAim>();
    aim->horizontalAxis.maxSpeed = 100;
    aim->verticalAxis.maxSpeed = 40;
    go->AddComponent<CameraInputProvider>()->SetLookAction(asset->FindAction("Player/Look", true));

    // Right 20 and up 10 pixels a frame read as (1, -0.5): turn right, look up.
    for (int i = 0; i < 25; ++i) {
        input.mouse().MoveBy({20, 10});
        w.Frame(0.02);
    }
    // 25 frames of 0.02 s make 0.5 s: 1 x 100 x 0.5 = 50 across, and -0.5 x 40 x 0.5 = -10
    // upwards.
    EXPECT_NEAR(aim->horizontalAxis.value, 50.0f, 1e-3f);
    EXPECT_NEAR(aim->verticalAxis.value, -10.0f, 1e-3f);
}
