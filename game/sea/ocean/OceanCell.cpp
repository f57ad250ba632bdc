/*
 * Hides its tile at start, then passes it to the ocean when a collider tagged "Player" enters the
 * trigger.
 */
#include "game/sea/ocean/OceanCell.h"

#include "engine/physics/Collider.h"
#include "game/sea/ocean/Ocean.h"

namespace brisko {

void OceanCell::Start() {
    if (_cell) _cell->SetActive(false);
}

void OceanCell::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (Ocean* ocean = Ocean::Instance.get()) ocean->ActivateNewOceanCell(_cell.get());
}

}  // namespace brisko
