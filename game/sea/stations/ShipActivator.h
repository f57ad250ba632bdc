// The helm of a ShipMove: E takes the wheel (the player's collider goes off and the player
// rides with the helm), the movement input turns the wheel, the keel and the mast, and Q
// lets go. Leaving the trigger while driving lets go too.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/input/InputActions.h"

namespace brisko {
class CharacterController;
class PlayerInput;
namespace vantrell::ship {
class ShipMove;
}

class ShipActivator : public Component {
public:
    std::string _activationText = "Press <b><color=red>E</color></b> for activate ship drive";
    std::string _deactivationText = "Press<b><color=red>Q</color></b> for release ship drive";
    Event<std::string> OnStateChange;
    Ref<Transform> helm;
    Ref<vantrell::ship::ShipMove> ship;

    void OnActivateTriggerE(CallbackContext obj);
    void OnSignal(CallbackContext obj);
    void WASDCALLED(CallbackContext context);
    void OnActivateTrigger();
    void EnableSingleControling();

    bool IsDriving() const { return _driving; }
    Vector2 directionWADS() const { return _directionWADS; }
    CharacterController* controller() const { return _controller.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnDestroy() override;

private:
    void Drive();
    void StopDriving();

    Ref<CharacterController> _controller;
    Ref<PlayerInput> pinput;
    Vector2 _directionWADS{};
    std::function<void()> MoveAction;
    std::function<void()> MoveFixedAction;
    bool _driving = false;
    Ref<Transform> _driverParent;  // where the driver was parented before taking the wheel
    Ref<GameObject> _mustLeave;    // the player who let go, until it leaves the zone
    bool _mustLeaveInside = false;
    int _mustLeaveSteps = 0;
};

}  // namespace brisko
