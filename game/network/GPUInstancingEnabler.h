// On repeated scene meshes: the renderer draws its shared material with no values of its
// own, so every copy of the mesh keeps one material.
#pragma once

#include "engine/core/Component.h"

namespace brisko {

class GPUInstancingEnabler : public Component {
protected:
    void Awake() override;
};

}  // namespace brisko
