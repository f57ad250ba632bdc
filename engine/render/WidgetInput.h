// Pointer and keyboard input for the widgets on screen: presses on buttons raise their
// click event (so scene wiring applies), sliders follow a drag, input fields take focus
// and typed text. Mouse and the first finger on a touchscreen act alike. Runs in the input
// pass; needs no window (tests fill PlatformInput themselves).
#pragma once

#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Widgets.h"

namespace brisko {

class WidgetInput : public WorldSystem {
public:
    static WidgetInput& Ensure(World& world);
    void Input(World& world) override;
    /// One step with this input state and window size (the Input pass uses the shared state).
    void Process(World& world, const PlatformInput& input);
    /// The control under a point in window pixels (y up), or null: the topmost pointer
    /// target there (a control, or a graphic with raycastTarget) if it is a button, slider or
    /// input field or drag area, or lies inside one (a label on a button).
    Component* HitTest(World& world, Vector2 point, Vector2 window);
    /// The control held down by the pointer now (drawn darker), or null.
    Component* pressed() const { return _pointerDown ? _pressed.get() : nullptr; }

private:
    Ref<Component> _pressed;      // widget the pointer went down on
    Ref<InputField> _focused;
    int _touchId = -1;
    bool _pointerDown = false;
    Vector2 _lastPointer{};
};

/// Widgets of the world in drawing order: canvases by sorting order, then each canvas's
/// hierarchy depth first (later ones draw on top).
std::vector<GameObject*> WidgetDrawOrder(World& world);

}  // namespace brisko
