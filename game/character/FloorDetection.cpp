/*
 * Moves the character under a tagged floor's holder when its grounded capsule hits that floor, and
 * tells listeners about the change. Start stores the position that Respawn returns to.
 */
#include "game/character/FloorDetection.h"

namespace brisko {

void FloorDetection::TagElement::Fields(FieldVisitor& v) {
    v("TagName", TagName);
    v("Holder", Holder);
    v("OnFoundAction", OnFoundAction);
}

void FloorDetection::Fields(FieldVisitor& v) {
    v("OnChangeFloor", OnChangeFloor);
    v("Tags", Tags);
    v("_controller", _controller);
}

void FloorDetection::Start() { startposition = transform().position(); }

void FloorDetection::Respawn() { transform().SetPosition(startposition); }

void FloorDetection::OnControllerColliderHit(const ControllerColliderHit& hit) {
    CharacterController* mover = _controller.get();
    if (!isActiveAndEnabled() || !mover || !mover->isGrounded() || !hit.gameObject) return;
    for (TagElement& e : Tags) {
        if (!hit.gameObject->CompareTag(e.TagName)) continue;
        Transform* holder = e.Holder.get();
        // Another hit on the floor already ridden changes nothing, so the events fire once per
        // change of holder.
        if (holder && transform().parent() != holder) {
            transform().SetParent(holder, true);
            OnChangeFloor.Invoke(e.TagName);
            e.OnFoundAction.Invoke();
        }
        // The first entry with a matching tag ends the search, even if its holder is unset.
        return;
    }
}

}  // namespace brisko
