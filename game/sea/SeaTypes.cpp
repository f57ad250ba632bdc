/*
 * Enters the sea level's components in the shared component registry, each under a string, and
 * attaches to some of them the methods that can be called by name. The strings stay as they are
 * when a C++ class or method is renamed, while changing a string breaks whatever still refers to
 * the old one. A new sea component needs its own entry here and its header among the includes.
 */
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
#include "game/sea/SeaLevel.h"
#include "game/sea/SeaText.h"
#include "game/sea/guns/Bullet.h"
#include "game/sea/guns/GroundRevolver.h"
#include "game/sea/guns/Gun.h"
#include "game/sea/guns/HollrandGun.h"
#include "game/sea/guns/ShotTarget.h"
#include "game/sea/ship/Keel.h"
#include "game/sea/ship/MainShipAnchor.h"
#include "game/sea/ship/Sails.h"
#include "game/sea/ship/Ship.h"
#include "game/sea/ship/ShipMove.h"
#include "game/sea/stations/CannonControl.h"
#include "game/sea/stations/ShipActivator.h"
#include "game/sea/wind/WindFly.h"
#include "game/sea/wind/WindGlobal.h"
#include "game/sea/wind/WindParticles.h"
#include "game/sea/wind/Windmill.h"
#include "game/sea/wind/WorldValues.h"

namespace brisko {

void RegisterSeaTypes() {
    auto& r = ComponentRegistry::Get();
    // A chained Method belongs to the type registered at the start of its statement, so it has to
    // stay attached to that Register call.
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
    // field is a class in lower case, and its string keeps that case.
    r.Register<field>("field");

    using namespace vantrell::ship;
    // The using directive above opens vantrell::ship for the classes below. The registered strings
    // carry no namespace, so two classes with the same short name would compete for one string.
    r.Register<WindGlobal>("WindGlobal")
        .Method("UpdateWind", &WindGlobal::UpdateWind)
        .Method("SetWindFromEditorVector", &WindGlobal::SetWindFromEditorVector)
        .Method("SetWindFromValues", &WindGlobal::SetWindFromValues);
    r.Register<WorldValues>("WorldValues");
    r.Register<Windmill>("Windmill");
    r.Register<WindParticles>("WindParticles").Method("EmitWindLine", &WindParticles::EmitWindLine);
    r.Register<WindFly>("WindFly");
    r.Register<Sails>("Sails");
    r.Register<Keel>("Keel").Method("SetKeelRotation", &Keel::SetKeelRotation);
    // Ship shares SetKeelRotation with Keel and SetKeelRotationSingle with ShipMove. Each name is
    // attached to its own type, so the component chosen decides which function runs.
    r.Register<Ship>("Ship")
        .Method("SetKeelRotation", &Ship::SetKeelRotation)
        .Method("SetKeelRotationSingle", &Ship::SetKeelRotationSingle);
    r.Register<ShipMove>("ShipMove")
        .Method("SetKeelRotationSingle", &ShipMove::SetKeelRotationSingle)
        .Method("SetSailsRotationSingle", &ShipMove::SetSailsRotationSingle)
        .Method("UpdateWind", &ShipMove::UpdateWind);
    // The string repeats the member's spelling, AplyConfig; respelling it here also means
    // respelling it wherever it is used by name.
    r.Register<MainShipAnchor>("MainShipAnchor").Method("AplyConfig", &MainShipAnchor::AplyConfig);
    // Compass and HelmInput, like ShipFire and GunPickup further down, have no header named after
    // them in the list above. They arrive through the other includes, so dropping one that looks
    // unused can break these lines.
    r.Register<Compass>("Compass");
    r.Register<HelmInput>("HelmInput");
    r.Register<ShipActivator>("ShipActivator")
        .Method("OnActivateTriggerE", &ShipActivator::OnActivateTriggerE)
        .Method("OnSignal", &ShipActivator::OnSignal)
        .Method("WASDCALLED", &ShipActivator::WASDCALLED)
        .Method("OnActivateTrigger", &ShipActivator::OnActivateTrigger)
        .Method("EnableSingleControling", &ShipActivator::EnableSingleControling);
    // These two classes live in vantrell::gun, which the using directive doesn't open, so they are
    // written out in full.
    r.Register<vantrell::gun::CannonControl>("CannonControl").Method("Fire", &vantrell::gun::CannonControl::Fire);
    r.Register<vantrell::gun::ShipFire>("ShipFire");
    r.Register<Gun>("Gun")
        .Method("StartShooting", &Gun::StartShooting)
        .Method("StopShooting", &Gun::StopShooting)
        .Method("GunReloading", &Gun::GunReloading);
    r.Register<Bullet>("Bullet");
    r.Register<HollrandGun>("HollrandGun")
        .Method("PrepareFire", &HollrandGun::PrepareFire)
        .Method("Jump", &HollrandGun::Jump);
    r.Register<GroundRevolver>("GroundRevolver").Method("DoSomeThing", &GroundRevolver::DoSomeThing);
    r.Register<GunPickup>("GunPickup").Method("Pick", &GunPickup::Pick);
    r.Register<ShotTarget>("ShotTarget");
    r.Register<SeaLevel>("SeaLevel");
    // Show takes one string, so a call by name has to supply it, either a sea key or plain text.
    r.Register<SeaText>("SeaText").Method("Show", &SeaText::Show);
}

}  // namespace brisko
