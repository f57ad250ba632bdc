#include "apps/brisko/DemoLook.h"

#include "engine/camera/VirtualCamera.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderers.h"

namespace brisko {

void DemoMouseLook::Awake() {
    auto* provider = GetComponent<CameraInputProvider>();
    if (!provider) {
        Log::Warning("DemoMouseLook on {0} needs a CameraInputProvider", name());
        return;
    }
    provider->SetLookSource([this]() -> Vector2 {
        // The mouse device carries window events and input scripts alike.
        Vector2 d;
        bool dragging = false;
        if (auto* input = InputSystem::Of(world())) {
            Mouse& m = input->mouse();
            d = m.delta();
            dragging = m.IsPressed(MouseButton::Left) || m.IsPressed(MouseButton::Right) || m.IsPressed(MouseButton::Middle);
        } else {
            const auto& in = PlatformInput::Get();
            d = in.mouseDelta;
            dragging = in.mouseDown[0] || in.mouseDown[1] || in.mouseDown[2];
        }
        if (!dragging || d == Vector2::zero()) return {};
        // The aim reads a look value per frame as a speed; pixels per frame turn steadily.
        return Vector2{d.x, -d.y} * sensitivity;
    });
}

void DemoMonitor::Awake() {
    auto* screen = GetComponent<MeshRenderer>();
    if (!_camera || !screen) {
        Log::Warning("DemoMonitor on {0} needs a camera and a MeshRenderer", name());
        return;
    }
    auto target = std::make_shared<RenderTexture>(std::clamp(_width, 16, 1024), std::clamp(_height, 16, 1024));
    _camera->targetTexture = target;
    // The screen's material shows the texture's read-back image, which lives as long as it.
    auto material = screen->material();
    material->shader = "Unlit";
    material->SetTexture("_MainTex", std::shared_ptr<Texture2D>(target, &target->image()));
}

void DemoSpin::Update() { transform().Rotate({0, degreesPerSecond * Time::deltaTime(), 0}, Space::World); }

}  // namespace brisko
