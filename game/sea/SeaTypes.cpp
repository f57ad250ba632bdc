#include "game/sea/SeaTypes.h"

#include "engine/core/Registry.h"
#include "game/sea/ocean/Floater.h"
#include "game/sea/ocean/FloatingObject.h"
#include "game/sea/ocean/GerstnerOceanPart.h"
#include "game/sea/ocean/Ocean.h"
#include "game/sea/ocean/OceanCell.h"
#include "game/sea/ocean/OceanPart.h"
#include "game/sea/ocean/field.h"
#include "game/sea/ocean/OceanSurface.h"
#include "game/sea/ocean/PlaneDirection.h"
#include "game/sea/ocean/UnderWaterVolume.h"
#include "game/sea/ocean/WaveTimeController.h"

namespace brisko {

void RegisterSeaTypes() {
    auto& r = ComponentRegistry::Get();
    r.Register<Ocean>("Ocean").Method("ff", &Ocean::ff);
    r.Register<WaveTimeController>("WaveTimeController").Method("SetNewTime", &WaveTimeController::SetNewTime);
    r.Register<OceanCell>("OceanCell");
    r.Register<GerstnerOceanPart>("GerstnerOceanPart");
    r.Register<PlaneDirection>("PlaneDirection");
    r.Register<OceanSurface>("OceanSurface");
    r.Register<FloatingObject>("FloatingObject");
    r.Register<Floater>("Floater");
    r.Register<UnderWaterVolume>("UnderWaterVolume");
    r.Register<OceanPart>("OceanPart");
    r.Register<field>("field");
}

}  // namespace brisko
