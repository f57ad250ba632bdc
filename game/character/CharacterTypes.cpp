/*
 * Enters the character's components into the component registry under string names, together with
 * the methods that can be reached by name. A lookup goes by the strings and not by the C++
 * identifiers, so when a class or method is renamed in code, its string has to stay as scene files
 * know it. A method without an entry, such as CameraView::SetModel, can still be called from C++
 * but gets no name here.
 */
#include "game/character/CharacterTypes.h"

#include "engine/core/Registry.h"
#include "game/character/AnimatorController.h"
#include "game/character/CameraView.h"
#include "game/character/FloorDetection.h"
#include "game/character/GroundCheck.h"
#include "game/character/Movement.h"
#include "game/character/PositionOffcetBlender.h"
#include "game/character/PlayerConfigger.h"
#include "game/character/RobloxController.h"

namespace brisko {

// Must run before a scene that uses these names is loaded, because the registry learns a name from
// its Register call.
void RegisterCharacterTypes() {
    using Ctx = const CallbackContext&;
    auto& r = ComponentRegistry::Get();
    // OnJump is overloaded, so each static_cast picks one overload by its parameter list; the bare
    // member name would be ambiguous. Both go in under the same string, one taking the input
    // context and one taking nothing.
    r.Register<RobloxController>("RobloxController")
        .Method("OnMove", &RobloxController::OnMove)
        .Method("OnJump", static_cast<void (RobloxController::*)(Ctx)>(&RobloxController::OnJump))
        .Method("OnJump", static_cast<void (RobloxController::*)()>(&RobloxController::OnJump))
        .Method("OnMenu", &RobloxController::OnMenu)
        .Method("OnEnter", &RobloxController::OnEnter)
        .Method("ReturnToCheckPoint", &RobloxController::ReturnToCheckPoint);
    r.Register<GroundCheck>("GroundCheck").Method("Pause", &GroundCheck::Pause);
    r.Register<CameraView>("CameraView")
        .Method("SwitchView", &CameraView::SwitchView)
        .Method("SetFPSView", &CameraView::SetFPSView)
        .Method("Set3rdView", &CameraView::Set3rdView)
        .Method("SetSensitivity", &CameraView::SetSensitivity)
        .Method("OnLook", &CameraView::OnLook)
        .Method("OnMove", &CameraView::OnMove);
    r.Register<CamRigRotation>("CamRigRotation").Method("SetSensitivity", &CamRigRotation::SetSensitivity);
    r.Register<CamRigZoom>("CamRigZoom").Method("OnZoom", &CamRigZoom::OnZoom).Method("InitMobile", &CamRigZoom::InitMobile);
    r.Register<MouseSensitivityManager>("MouseSensitivityManager")
        .Method("UpdateValue", &MouseSensitivityManager::UpdateValue);
    r.Register<CameraLook>("CameraLook")
        .Method("OnMouseLookX", &CameraLook::OnMouseLookX)
        .Method("OnMouseLookY", &CameraLook::OnMouseLookY);
    r.Register<AnimatorController>("AnimatorController")
        .Method("OnMove", &AnimatorController::OnMove)
        .Method("OnLook", &AnimatorController::OnLook)
        .Method("OnJump", &AnimatorController::OnJump);
    r.Register<ModelDirection>("ModelDirection").Method("OnMove", &ModelDirection::OnMove);
    r.Register<PlayerSounds>("PlayerSounds")
        .Method("PlayDie", &PlayerSounds::PlayDie)
        .Method("PlayJumpLand", &PlayerSounds::PlayJumpLand);
    r.Register<FloorDetection>("FloorDetection").Method("Respawn", &FloorDetection::Respawn);
    // Registered without methods, as it does its work from its own Start.
    r.Register<PlayerConfigger>("PlayerConfigger");
    // These four methods are virtual, so a call through the registered pointers reaches the
    // override of a derived motor.
    r.Register<Movement>("Movement")
        .Method("Move", &Movement::Move)
        .Method("Jump", &Movement::Jump)
        .Method("Push", &Movement::Push)
        .Method("SetChangeState", &Movement::SetChangeState);
    r.Register<PositionOffcetBlender>("PositionOffcetBlender")
        .Method("AddOffcet", &PositionOffcetBlender::AddOffcet)
        .Method("ReturnToCheckPoint", &PositionOffcetBlender::ReturnToCheckPoint)
        .Method("OnTransport", &PositionOffcetBlender::OnTransport)
        .Method("TransportExit", &PositionOffcetBlender::TransportExit);
}

}  // namespace brisko
