/*
 * Enters the animator and the block pose in the component registry under string names; the
 * animator's triggers and states go through the forms that take a std::string, so data can call
 * them.
 */
#include "engine/anim/AnimTypes.h"

#include "engine/anim/Animator.h"
#include "engine/anim/BlockCharacterPose.h"

namespace brisko {

void RegisterAnimTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<Animator>("Animator")
        .Method("SetTrigger", &Animator::SetTriggerByName)
        .Method("ResetTrigger", &Animator::ResetTriggerByName)
        .Method("Play", &Animator::PlayState)
        .Inherited<Component>("SetEnabled", &Component::SetEnabled);
    r.Register<BlockCharacterPose>("BlockCharacterPose").Inherited<Component>("SetEnabled", &Component::SetEnabled);
}

}  // namespace brisko
