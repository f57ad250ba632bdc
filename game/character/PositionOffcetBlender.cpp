/*
 * Gathers the offsets offered during a physics step and moves the capsule once with their sum, so
 * walking and falling act as one motion. Offsets that arrive after this FixedUpdate wait for the
 * next one.
 */
#include "game/character/PositionOffcetBlender.h"

#include "engine/physics/CharacterController.h"

namespace brisko {

void PositionOffcetBlender::Fields(FieldVisitor& v) {
    v("_characterController", _characterController);
    v("_transportPosition", _transportPosition);
}

void PositionOffcetBlender::Awake() { PublishNewest(Instance, this); }

void PositionOffcetBlender::OnDestroy() { ClearIfSelf(Instance, this); }

void PositionOffcetBlender::AddOffcet(Vector3 offcet) {
    if (!isActiveAndEnabled()) return;
    _offcets.push_back(offcet);
}

// The capsule is off while the position is written, so the mover is not active during the jump; it
// ends up enabled whatever its earlier state.
void PositionOffcetBlender::Place(Vector3 position) {
    CharacterController* capsule = _characterController.get();
    if (capsule) capsule->SetEnabled(false);
    transform().SetPosition(position);
    if (capsule) capsule->SetEnabled(true);
}

void PositionOffcetBlender::FixedUpdate() {
    // Below the floor of the level the character is left where it is.
    if (transform().position().y >= 0) {
        Vector3 sum{};
        for (const Vector3& o : _offcets) sum += o;
        if (_onTranspor) {
            if (Transform* carrier = _transportPosition.get()) {
                const Vector3 c = carrier->position();
                // Takes x and z from the carrier and keeps the height: a carrier at (4, 1, 7) puts
                // a character at height 3 at (4, 3, 7). The summed offsets are applied afterwards.
                Place({c.x, transform().position().y, c.z});
            }
        }
        if (CharacterController* capsule = _characterController.get()) capsule->Move(sum);
    }
    // Also runs when the move was skipped, so offsets cannot pile up and be released in one leap.
    _offcets = {};
}

void PositionOffcetBlender::ReturnToCheckPoint(Vector3 position) {
    // Drops motion gathered before the teleport, which would otherwise shift the character off the
    // checkpoint.
    _offcets = {};
    Place(position);
}

// A null carrier still sets the flag, but the snap in FixedUpdate is then skipped.
void PositionOffcetBlender::OnTransport(Transform* transportPosition) {
    _transportPosition = Ref<Transform>(transportPosition);
    _onTranspor = true;
}

}  // namespace brisko
