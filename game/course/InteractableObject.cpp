/*
 * Tracks the player colliders inside a trigger and turns a key press into a switch between two
 * states, each with its own hint. The list _inside drives this: its first entry shows the hint,
 * Update looks for the key while it is not empty, and removing the last entry resets the zone.
 * _curentText is the hint to take off the screen next, so after Start it is replaced only once the
 * old text has been removed.
 */
#include "game/course/InteractableObject.h"

#include <algorithm>
#include <cctype>

#include "engine/input/Devices.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "game/core/StatusTextHook.h"

namespace brisko {

namespace {

// The search resumes after the inserted text. Otherwise a replacement containing the searched
// word, such as a key named "keyCode", would be found again without end.
void ReplaceAll(std::string& text, std::string_view what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

void InteractableObject::Fields(FieldVisitor& v) {
    v("OnInteraction", OnInteraction);
    v("OnExit", OnExit);
    v("_key", _key);
    v("_curentText", _curentText);
    v("_interactableText", _interactableText);
    v("_activeText", _activeText);
    v("_interactableType", _interactableType);
    v("_isActive", _isActive);
}

void InteractableObject::Start() {
    ReplaceAll(_interactableText, "keyCode", _key);
    ReplaceAll(_activeText, "keyCode", _key);
    _curentText = _interactableText;
}

void InteractableObject::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    // Taken before the insertion, since afterwards the list is never empty. A player with two
    // colliders enters twice but gets the hint once.
    const bool first = _inside.empty();
    if (std::find(_inside.begin(), _inside.end(), Ref<Collider>(&other)) == _inside.end()) _inside.emplace_back(&other);
    if (first && !_isActive) StatusTextHook::AddText(_curentText);
}

void InteractableObject::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("Player")) return;
    // References that have become null go too, so a collider destroyed inside the zone does not
    // keep it occupied after the others leave.
    std::erase_if(_inside, [&](const Ref<Collider>& c) { return !c || c.get() == &other; });
    if (_inside.empty()) Deactivate();
}

void InteractableObject::Interact() { Interact(_key); }

void InteractableObject::Interact(const std::string& key) {
    // A key pressed away from the zone must not toggle it or leave its hint on screen.
    if (key != _key || _inside.empty()) return;
    // Raised before the flip: a listener that reads isActive() sees the state being left, false
    // when the zone is being activated.
    OnInteraction.Invoke();
    _isActive = !_isActive;
    StatusTextHook::RemoveText(_curentText);
    _curentText = _isActive ? _activeText : _interactableText;
    StatusTextHook::AddText(_curentText);
}

void InteractableObject::Deactivate() {
    StatusTextHook::RemoveText(_curentText);
    _curentText = _interactableText;
    _isActive = false;
    // Raised last, so listeners already see the zone idle.
    OnExit.Invoke();
}

bool InteractableObject::KeyPressedThisFrame() const {
    InputSystem* input = InputSystem::Of(world());
    // The empty check also protects control[0] below, which needs at least one character.
    if (!input || _key.empty()) return false;
    Keyboard& keyboard = input->keyboard();
    // Key names are written as on the keycap ("E", "Space"); the keyboard names its
    // controls in lower camel case ("e", "space", "leftShift").
    std::string control = _key;
    // The name is tried as written first, then with its first letter lowered: "Space" becomes
    // "space" and "LeftShift" becomes "leftShift". The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    if (keyboard.ControlIndex(control) < 0)
        control[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(control[0])));
    if (keyboard.ControlIndex(control) < 0) return false;
    return keyboard.WasPressedThisFrame(control);
}

void InteractableObject::Update() {
    if (!_inside.empty() && KeyPressedThisFrame()) Interact(_key);
}

void InteractableObject::OnDisable() {
    // A zone switched off with the player inside takes its hint with it.
    if (_inside.empty()) return;
    // With the list cleared, the next entry after switching on counts as the first and shows the
    // hint again. This path raises no OnExit.
    _inside.clear();
    StatusTextHook::RemoveText(_curentText);
    _curentText = _interactableText;
    _isActive = false;
}

}  // namespace brisko
