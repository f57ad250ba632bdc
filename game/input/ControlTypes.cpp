#include "game/input/ControlTypes.h"

#include "engine/core/Registry.h"
#include "game/input/InputSchemeSwitcher.h"

namespace brisko {

void RegisterControlTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<InputSchemeSwitcher>("InputSchemeSwitcher")
        .Method("RequestingEnvironmentData", &InputSchemeSwitcher::RequestingEnvironmentData);
}

}  // namespace brisko
