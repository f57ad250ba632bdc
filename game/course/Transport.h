// A carrier zone: the player's character that enters becomes a child of the moving
// object, so it rides along; leaving lets it go.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Collider;

class Transport : public Component {
public:
    void Fields(FieldVisitor& v) override;

protected:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    Ref<Transform> _parent;
};

}  // namespace brisko
