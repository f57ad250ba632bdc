#include "game/course/Transport.h"

#include "engine/physics/Collider.h"

namespace brisko {

void Transport::Fields(FieldVisitor& v) { v("_parent", _parent); }

void Transport::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    Transform* carrier = _parent.get();
    if (!carrier) return;
    // A carrier inside the character's own hierarchy would make a loop.
    if (carrier->IsChildOf(&other.transform())) return;
    other.transform().SetParent(carrier, true);
}

void Transport::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("Player")) return;
    // Only let go of a character this carrier holds: one that stepped onto the next
    // carrier before leaving this zone rides that one.
    Transform& t = other.transform();
    if (t.parent() && t.parent() == _parent.get()) t.SetParent(nullptr, true);
}

}  // namespace brisko
