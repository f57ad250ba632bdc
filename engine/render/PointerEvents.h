// Delivers pointer events to the widgets under the fingers and the mouse: a pointer that
// goes down over a widget whose object (or an object above it) has a pointer handler
// presses that object; its drags and its release go to the same object wherever the
// pointer is then. Fingers are independent, so two controls can be held at once. Runs in
// the input pass, after the devices; needs no window.
#pragma once

#include <map>

#include "engine/core/Engine.h"
#include "engine/ui/PointerHandlers.h"

namespace brisko {

class PointerEvents : public WorldSystem {
public:
    static PointerEvents& Ensure(World& world);
    void Input(World& world) override;
    /// The object a press at this point (window pixels, y up) would reach, or null.
    GameObject* HitTest(World& world, Vector2 point, Vector2 window);

private:
    struct Held {
        Ref<GameObject> target;
        PointerEventData data;
    };
    void Down(World& world, int id, Vector2 position, Vector2 window);
    void Move(int id, Vector2 position);
    void Up(int id, Vector2 position);

    std::map<int, Held> _held;
    bool _mouseDown = false;
};

}  // namespace brisko
