// A station a player takes over: the player walks into its trigger and presses its key;
// while held, the station has its own input set, its camera, and runs its subclass's work,
// and the player's input (and, with a grab position, its controller and collider) is off.
//
// A held player rides with the station (parented to the grab position) and is released
// when it leaves the trigger; players entering while it is held are ignored; parts the
// player lacks (input, first-person controller) are skipped.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "game/input/PlayControlsCustom.h"

namespace brisko {
class CharacterController;
class PlayerInput;
}  // namespace brisko

namespace brisko::vantrell::inputs {

class ActivatorBase : public Component {
public:
    std::string _activationText = "Press <b><color=red>E</color></b> for activate ship drive";
    std::string _deactivationText = "Press<b><color=red>Q</color></b> for release ship drive";
    bool EnableInputOnStart = false;
    std::string ColliderTag = "Player";
    Ref<GameObject> VirtualCamera;
    Ref<GameObject> PositionOnGrab;
    Event<std::string> OnStateChange;

    std::function<void()> UpdateAction;
    std::function<void()> FixedUpdateAction;

    virtual void EnableInputController(bool isEnable);
    virtual void OnFixedUpdateAction() {}
    virtual void OnUpdateAction() {}
    virtual void SubscribeInputssOnStart();
    virtual void OnStart() {}

    void GrabPlayer();
    void ReleasePlayer();
    void SwitchPlayerInput();
    void EmptyMove() {}

    bool IsHeld() const { return _held; }
    bool PlayerInRange() const { return static_cast<bool>(_controller); }
    CharacterController* controller() const { return _controller.get(); }
    PlayControlsCustom* inputSet() const { return _inpController.get(); }

    void Fields(FieldVisitor& v) override;

protected:
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnDestroy() override;

    std::unique_ptr<PlayControlsCustom> _inpController;
    Ref<CharacterController> _controller;
    Ref<PlayerInput> _pinput;
    Ref<Component> _fps;

private:
    void Leave(GameObject& other);
    Transform* PlayerTransform() const;

    bool _held = false;
    Ref<GameObject> _mustLeave;  // the player who let go, until it leaves the zone
    bool _mustLeaveInside = false;
    int _mustLeaveSteps = 0;
};

}  // namespace brisko::vantrell::inputs
