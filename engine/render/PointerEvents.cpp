/*
 * Turns touches and the left mouse button into down, drag and up calls on widget components. Input
 * reads the devices once per pass and feeds Down, Move and Up, which share _held, a map from
 * pointer id to the pressed object and its last position. HitTest runs only for a press; after
 * that the map entry decides who gets the events. A press that reaches no handler leaves no entry,
 * so its later moves and release do nothing.
 */
#include "engine/render/PointerEvents.h"

#include "engine/platform/Platform.h"
#include "engine/render/CanvasLayout.h"
#include "engine/render/WidgetInput.h"

#ifdef BRISKO_HAS_INPUT
#include "engine/input/InputSystem.h"
#endif

namespace brisko {

namespace {
// One enabled component with any of the three interfaces is enough, so an object that only handles
// drags can still be pressed.
bool HasHandler(GameObject& go) {
    for (auto& c : go.components()) {
        Component* p = c.get();
        if (!p->isActiveAndEnabled()) continue;
        if (dynamic_cast<IPointerDownHandler*>(p) || dynamic_cast<IPointerUpHandler*>(p) || dynamic_cast<IDragHandler*>(p))
            return true;
    }
    return false;
}

// True when a canvas group on the object or above it takes the object out of hit testing, that is,
// when its blocksRaycasts is off.
bool BlocksPointer(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent()) {
        if (auto* g = t->gameObject().GetComponent<CanvasGroup>()) {
            if (!g->blocksRaycasts) return true;
            // Tested after the group's own flag, so a group can shut out its ancestors' settings
            // but not its own.
            if (g->ignoreParentGroups) break;
        }
    }
    return false;
}

template <class Handler, class Fn>
void Each(GameObject& go, Fn fn) {
    for (auto& c : go.components())
        if (auto* h = dynamic_cast<Handler*>(c.get()); h && c->isActiveAndEnabled()) fn(*h);
}
}  // namespace

PointerEvents& PointerEvents::Ensure(World& world) {
    if (auto* p = world.GetSystem<PointerEvents>()) return *p;
    WidgetInput::Ensure(world);  // the devices' pass, then the widgets', then this
    return *world.AddSystem(std::make_unique<PointerEvents>());
}

GameObject* PointerEvents::HitTest(World& world, Vector2 point, Vector2 window) {
    GameObject* hit = nullptr;
    for (auto* go : WidgetDrawOrder(world)) {
        auto* rt = go->GetComponent<RectTransform>();
        if (!rt || BlocksPointer(*go)) continue;
        auto* g = go->GetComponent<Graphic>();
        // An object with a handler can be hit without any graphic of its own.
        const bool target = (g && g->isActiveAndEnabled() && g->raycastTarget) || HasHandler(*go);
        if (target && CanvasLayout::ScreenRect(*rt, window).Contains(point)) hit = go;  // later draws on top
    }
    // The search climbs only from the topmost hit, never to widgets drawn beneath it. A panel
    // without handlers in its chain therefore covers a button behind it, and the result is null.
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
        if (HasHandler(t->gameObject())) return &t->gameObject();
    return nullptr;
}

void PointerEvents::Down(World& world, int id, Vector2 position, Vector2 window) {
    GameObject* target = HitTest(world, position, window);
    if (!target) return;
    Held h{Ref<GameObject>(target), PointerEventData{id, position, position, {}}};
    // Stored before the handlers run. They receive the local copy, so what they change in it
    // doesn't reach later events.
    _held[id] = h;
    Each<IPointerDownHandler>(*target, [&](IPointerDownHandler& d) { d.OnPointerDown(&h.data); });
}

void PointerEvents::Move(int id, Vector2 position) {
    auto it = _held.find(id);
    if (it == _held.end()) return;
    PointerEventData& data = it->second.data;
    // A pointer that stays still sends no drag.
    if (position == data.position) return;
    data.delta = position - data.position;
    data.position = position;
    // A copy, so a handler can't alter the position the next delta is measured from.
    PointerEventData copy = data;
    if (GameObject* target = it->second.target.get())
        Each<IDragHandler>(*target, [&](IDragHandler& d) { d.OnDrag(&copy); });
}

void PointerEvents::Up(int id, Vector2 position) {
    auto it = _held.find(id);
    if (it == _held.end()) return;
    Held h = it->second;
    // Removed before the handlers run, so during OnPointerUp the pointer no longer counts as held.
    _held.erase(it);
    // Movement since the last Move: last seen at (100, 40) and released at (104, 40) gives (4, 0).
    h.data.delta = position - h.data.position;
    h.data.position = position;
    if (GameObject* target = h.target.get())
        Each<IPointerUpHandler>(*target, [&](IPointerUpHandler& u) { u.OnPointerUp(&h.data); });
}

void PointerEvents::Input(World& world) {
#ifdef BRISKO_HAS_INPUT
    InputSystem* sys = InputSystem::Of(world);
    if (!sys) return;
    const PlatformInput& platform = PlatformInput::Get();
    const Vector2 window{float(platform.windowWidth), float(platform.windowHeight)};
    for (const Touch& t : sys->touchscreen().touches()) {
        switch (t.phase) {
            case TouchPhase::Began: Down(world, t.touchId, t.position, window); break;
            case TouchPhase::Moved: Move(t.touchId, t.position); break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled: Up(t.touchId, t.position); break;
            default: break;
        }
    }
    // The mouse is a pointer of its own, unless it plays a finger.
    if (Application::mouseAsFinger()) return;
    Mouse& mouse = sys->mouse();
    const Vector2 p = mouse.position();
    // The mouse shares _held with the fingers under id -1. _mouseDown is set even when the press
    // hits nothing.
    if (mouse.WasPressedThisFrame(MouseButton::Left) && !_mouseDown) {
        _mouseDown = true;
        Down(world, -1, p, window);
    }
    if (_mouseDown) Move(-1, p);
    // Checked in the same pass as the press, so a button already up again still gets its release.
    // Move has just run with the same point, so the mouse's release has a zero delta.
    if (_mouseDown && !mouse.IsPressed(MouseButton::Left)) {
        _mouseDown = false;
        Up(-1, p);
    }
#else
    (void)world;
#endif
}

}  // namespace brisko
