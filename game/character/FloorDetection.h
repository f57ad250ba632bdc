// Rides along with a tagged floor (a ship's deck): landing on it makes the character a
// child of the floor's holder.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"

namespace brisko {

class FloorDetection : public Component, public ControllerColliderHitListener {
public:
    struct TagElement {
        std::string TagName = "Sea";
        Ref<Transform> Holder;
        Event<> OnFoundAction;
        void Fields(FieldVisitor& v);
    };

    Event<std::string> OnChangeFloor;
    std::vector<TagElement> Tags;

    /// Puts the object back where it was before its first frame.
    void Respawn();

    void OnControllerColliderHit(const ControllerColliderHit& hit) override;
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;

private:
    Ref<CharacterController> _controller;
    Vector3 startposition{};
};

}  // namespace brisko
