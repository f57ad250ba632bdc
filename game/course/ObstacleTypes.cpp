/*
 * Enters the course's obstacle components in the shared component registry under text names, and
 * attaches to some of them methods that can be called by name. The texts are separate from the C++
 * identifiers: renaming a class or method here leaves its registered name as it was, and changing
 * a text breaks whatever still looks it up by the old one.
 */
#include "game/course/ObstacleTypes.h"

#include "engine/core/Registry.h"
#include "game/course/BriskoBouncer.h"
#include "game/course/BriskoTimer.h"
#include "game/course/DestroyByTime.h"
#include "game/course/InteractableObject.h"
#include "game/course/InteractbleObject.h"
#include "game/course/Platform.h"
#include "game/course/PlatformDestroyer.h"
#include "game/course/PlatformSpawner.h"
#include "game/course/SimpleRandomMove.h"
#include "game/course/Transport.h"
#include "game/course/TransportPlatform.h"
#include "game/course/TransportRotate.h"

namespace brisko {

void RegisterObstacleTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<BriskoBouncer>("BriskoBouncer");
    r.Register<PlatformDestroyer>("PlatformDestroyer").Method("DestroyPlatform", &PlatformDestroyer::DestroyPlatform);
    r.Register<Platform>("Platform").Method("DisableGround", &Platform::DisableGround);
    r.Register<Transport>("Transport");
    r.Register<TransportPlatform>("TransportPlatform").Method("SpawnPoints", &TransportPlatform::SpawnPoints);
    r.Register<TransportRotate>("TransportRotate");
    r.Register<SimpleRandomMove>("SimpleRandomMove");
    r.Register<DestroyByTime>("DestroyByTime");
    r.Register<PlatformSpawner>("PlatformSpawner");
    r.Register<BriskoTimer>("BriskoTimer");
    // Both overloads share the name "Interact", one without an argument and one with a string; the
    // casts pick which overload each address means.
    r.Register<InteractableObject>("InteractableObject")
        .Method("Interact", static_cast<void (InteractableObject::*)()>(&InteractableObject::Interact))
        .Method("Interact", static_cast<void (InteractableObject::*)(const std::string&)>(&InteractableObject::Interact))
        .Method("Deactivate", &InteractableObject::Deactivate);
    // A different class from InteractableObject, one letter apart in spelling and with its own
    // methods, so the two entries must stay separate.
    r.Register<InteractbleObject>("InteractbleObject")
        .Method("DoSomeThing", &InteractbleObject::DoSomeThing)
        .Method("DisabledObject", &InteractbleObject::DisabledObject);
}

}  // namespace brisko
