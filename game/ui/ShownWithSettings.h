// Shows its target exactly while the settings screen is up: a panel that belongs beside
// the settings (the online course's name panel) without being part of their template.
#pragma once

#include "engine/core/Engine.h"

namespace brisko {

class ShownWithSettings : public Component {
public:
    void Fields(FieldVisitor& v) override { v("_target", _target); }

protected:
    void LateUpdate() override;

private:
    Ref<GameObject> _target;
};

}  // namespace brisko
