#include "engine/render/WidgetInput.h"

#include <algorithm>

#include "engine/render/CanvasLayout.h"

#ifdef BRISKO_HAS_INPUT
#include "engine/input/InputSystem.h"
#endif

namespace brisko {

namespace {
void Collect(Transform& t, std::vector<GameObject*>& out) {
    if (!t.gameObject().activeInHierarchy()) return;
    out.push_back(&t.gameObject());
    for (size_t i = 0; i < t.childCount(); ++i) Collect(*t.GetChild(i), out);
}

bool BlockedByGroup(const Component& c) {
    // A CanvasGroup with blocksRaycasts off hides its widgets from the pointer.
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        if (auto* g = t->gameObject().GetComponent<CanvasGroup>()) {
            if (!g->blocksRaycasts) return true;
            if (g->ignoreParentGroups) break;
        }
    }
    return false;
}
}  // namespace

std::vector<GameObject*> WidgetDrawOrder(World& world) {
    auto canvases = world.FindObjectsOfType<Canvas>();
    // Nested canvases draw with their parent.
    std::erase_if(canvases, [](Canvas* c) {
        auto* p = c->transform().parent();
        return p && CanvasLayout::CanvasOf(p->gameObject().transform()) != nullptr;
    });
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    std::vector<GameObject*> out;
    for (auto* c : canvases) Collect(c->transform(), out);
    return out;
}

WidgetInput& WidgetInput::Ensure(World& world) {
    if (auto* w = world.GetSystem<WidgetInput>()) return *w;
#ifdef BRISKO_HAS_INPUT
    // The devices' input pass runs first, so widgets see this frame's presses.
    InputSystem::Ensure(world);
#endif
    return *world.AddSystem(std::make_unique<WidgetInput>());
}

void WidgetInput::Input(World& world) {
    PlatformInput in = PlatformInput::Get();  // the window size, and the pointer without devices
#ifdef BRISKO_HAS_INPUT
    // The input devices hold what the window and input scripts did this frame.
    if (auto* sys = InputSystem::Of(world)) {
        Mouse& mouse = sys->mouse();
        in.mousePosition = mouse.position();
        const MouseButton buttons[3] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
        for (int i = 0; i < 3; ++i) {
            in.mouseDown[i] = mouse.IsPressed(buttons[i]);
            in.mousePressedThisFrame[i] = mouse.WasPressedThisFrame(buttons[i]);
            in.mouseReleasedThisFrame[i] = mouse.WasReleasedThisFrame(buttons[i]);
        }
        in.touches.clear();
        for (const Touch& t : sys->touchscreen().touches())
            in.touches.push_back({t.touchId, t.position, t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled});
        Keyboard& kb = sys->keyboard();
        in.textThisFrame = kb.TextThisFrame();
        in.backspaceThisFrame = kb.WasPressedThisFrame("backspace");  // repeats come from the window
        in.enterThisFrame = kb.WasPressedThisFrame("enter") || kb.WasPressedThisFrame("numpadEnter");
    }
#endif
    Process(world, in);
}

Component* WidgetInput::HitTest(World& world, Vector2 point, Vector2 window) {
    Component* hit = nullptr;
    for (auto* go : WidgetDrawOrder(world)) {
        auto* rt = go->GetComponent<RectTransform>();
        if (!rt) continue;
        Component* w = nullptr;
        if (auto* b = go->GetComponent<Button>(); b && b->isActiveAndEnabled()) w = b;
        else if (auto* s = go->GetComponent<Slider>(); s && s->isActiveAndEnabled()) w = s;
        else if (auto* f = go->GetComponent<InputField>(); f && f->isActiveAndEnabled()) w = f;
        else if (auto* d = go->GetComponent<DragArea>(); d && d->isActiveAndEnabled()) w = d;
        else if (auto* g = go->GetComponent<Graphic>(); g && g->isActiveAndEnabled() && g->raycastTarget) w = g;
        if (!w || BlockedByGroup(*w)) continue;
        if (CanvasLayout::ScreenRect(*rt, window).Contains(point)) hit = w;  // later draws on top
    }
    // The press goes to the control the topmost target belongs to: itself, or the nearest
    // control above it (a button's label). A plain graphic elsewhere on top swallows it.
    for (const Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
        GameObject& go = t->gameObject();
        if (auto* b = go.GetComponent<Button>(); b && b->isActiveAndEnabled()) return b;
        if (auto* s = go.GetComponent<Slider>(); s && s->isActiveAndEnabled()) return s;
        if (auto* f = go.GetComponent<InputField>(); f && f->isActiveAndEnabled()) return f;
        if (auto* d = go.GetComponent<DragArea>(); d && d->isActiveAndEnabled()) return d;
    }
    return nullptr;
}

void WidgetInput::Process(World& world, const PlatformInput& in) {
    Vector2 window{float(in.windowWidth), float(in.windowHeight)};
    // The pointer: the mouse, or the first finger while one is down.
    bool down = in.mouseDown[0];
    bool pressed = in.mousePressedThisFrame[0];
    Vector2 pos = in.mousePosition;
    const TouchPoint* finger = nullptr;
    for (auto& t : in.touches)
        if (_touchId < 0 ? true : t.id == _touchId) {
            finger = &t;
            break;
        }
    if (finger) {
        pos = finger->position;
        down = finger->down;
        pressed = _touchId != finger->id;
        _touchId = finger->down ? finger->id : -1;
    } else if (_touchId >= 0) {
        _touchId = -1;
        down = false;
    }
    pressed = pressed || (down && !_pointerDown);
    bool released = (_pointerDown || pressed) && !down;
    _pointerDown = down;

    if (pressed) {
        Component* hit = HitTest(world, pos, window);
        _pressed = hit;
        auto* field = dynamic_cast<InputField*>(hit);
        if (_focused && _focused.get() != field) {
            _focused->DeactivateInputField();  // ends the edit
            _focused.reset();
        }
        if (field && IsInteractableInHierarchy(*field, field->interactable)) {
            field->ActivateInputField();
            _focused = field;
        }
    }
    if (auto* s = dynamic_cast<Slider*>(_pressed.get()); s && down && IsInteractableInHierarchy(*s, s->interactable)) {
        if (auto* rt = s->GetComponent<RectTransform>()) {
            UiRect r = CanvasLayout::ScreenRect(*rt, window);
            if (r.width > 0) s->SetNormalizedValue(std::clamp((pos.x - r.x) / r.width, 0.0f, 1.0f));
        }
    }
    if (auto* d = dynamic_cast<DragArea*>(_pressed.get()); d && down && !pressed) d->Drag(pos - _lastPointer);
    _lastPointer = pos;
    if (released) {
        if (auto* b = dynamic_cast<Button*>(_pressed.get())) {
            auto* rt = b->GetComponent<RectTransform>();
            // A click is a press and a release on the same button.
            if (rt && CanvasLayout::ScreenRect(*rt, window).Contains(pos)) b->Click();
        }
        _pressed.reset();
    }
    // A field that code focused (a chat line opened with a key) takes typing as well. Its
    // first pass takes no Enter: the key that opened it must not also end the edit.
    bool adopted = false;
    if (!_focused || !_focused->isFocused()) {
        _focused.reset();
        for (InputField* f : world.FindObjectsOfType<InputField>())
            if (f->isFocused()) {
                _focused = f;
                adopted = true;
                break;
            }
    }
    if (_focused) {
        if (!_focused->isActiveAndEnabled()) {
            _focused.reset();
        } else {
            if (!in.textThisFrame.empty()) _focused->Type(in.textThisFrame);
            if (in.backspaceThisFrame) _focused->Backspace();
            for (int i = 0; i < std::min(in.backspaceRepeats, 64); ++i) _focused->Backspace();
            if (in.enterThisFrame && !adopted) {
                _focused->DeactivateInputField();
                _focused.reset();
            }
        }
    }
}

}  // namespace brisko
