// Gathers every displacement offered in a physics step and moves the capsule once with
// their sum; on a carrier it first pins the character's x and z to the carrier's.
#pragma once

#include <vector>

#include "engine/core/Engine.h"

namespace brisko {

class CharacterController;

class PositionOffcetBlender : public Component {
public:
    static inline Ref<PositionOffcetBlender> Instance;

    /// Kept for this step while the blender is enabled; dropped while it is not.
    void AddOffcet(Vector3 offcet);
    /// Drops this step's displacements and puts the character at position.
    void ReturnToCheckPoint(Vector3 position);
    void OnTransport(Transform* transportPosition);
    void TransportExit() { _onTranspor = false; }

    bool onTransport() const { return _onTranspor; }
    size_t pending() const { return _offcets.size(); }
    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    /// Moves the object with its capsule's collider off, so it is not swept there.
    void Place(Vector3 position);

    Ref<CharacterController> _characterController;
    std::vector<Vector3> _offcets;
    bool _onTranspor = false;
    Ref<Transform> _transportPosition;
};

}  // namespace brisko
