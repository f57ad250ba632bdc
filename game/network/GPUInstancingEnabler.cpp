/*
 * Gives the object's MeshRenderer an empty property block on Awake; without one, nothing happens.
 */
#include "game/network/GPUInstancingEnabler.h"

#include "engine/render/Renderers.h"

namespace brisko {

void GPUInstancingEnabler::Awake() {
    if (auto* renderer = GetComponent<MeshRenderer>()) renderer->SetPropertyBlock(MaterialPropertyBlock{});
}

}  // namespace brisko
