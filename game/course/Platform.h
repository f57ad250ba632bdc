// A platform whose ground collider can be switched off from the scene.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class Collider;

class Platform : public Component {
public:
    /// Disables the ground collider, so nothing stands on it any more.
    void DisableGround();

    void Fields(FieldVisitor& v) override;

private:
    Ref<Collider> _ground;
};

}  // namespace brisko
