// Keeps the character's input on the scheme it was given: touch play must not switch to
// keyboard and mouse because a key was pressed.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class PlayerInput;

class MobileDisableAutoSwitchControls : public Component {
public:
    Ref<PlayerInput> playerInput;
    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
};

}  // namespace brisko
