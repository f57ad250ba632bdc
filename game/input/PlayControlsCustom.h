// The player, ship and cannon action set, built from its embedded document.
#pragma once

#include "game/input/ActionSetWrapper.h"

namespace brisko::vantrell::inputs {

class PlayControlsCustom : public ActionSetWrapper {
public:
    /// Listener of map "Player": one operation per action, in map order.
    class IPlayerActions {
    public:
        virtual ~IPlayerActions() = default;
        virtual void OnMove(const CallbackContext& context) = 0;
        virtual void OnLook(const CallbackContext& context) = 0;
        virtual void OnJump(const CallbackContext& context) = 0;
        virtual void OnSprint(const CallbackContext& context) = 0;
        virtual void OnActivateTrigger(const CallbackContext& context) = 0;
    };

    /// Listener of map "ShipControl": one operation per action, in map order.
    class IShipControlActions {
    public:
        virtual ~IShipControlActions() = default;
        virtual void OnSignal(const CallbackContext& context) = 0;
        virtual void OnStartStopControls(const CallbackContext& context) = 0;
        virtual void OnMove(const CallbackContext& context) = 0;
    };

    /// Listener of map "CannonControl": one operation per action, in map order.
    class ICannonControlActions {
    public:
        virtual ~ICannonControlActions() = default;
        virtual void OnWASD(const CallbackContext& context) = 0;
        virtual void OnStartStopControls(const CallbackContext& context) = 0;
        virtual void OnLook(const CallbackContext& context) = 0;
        virtual void OnFire(const CallbackContext& context) = 0;
        virtual void OnFireHollrand(const CallbackContext& context) = 0;
    };

    /// Map "Player" of the wrapper.
    struct PlayerActions {
        PlayControlsCustom* m_Wrapper;
        explicit PlayerActions(PlayControlsCustom& wrapper) : m_Wrapper(&wrapper) {}
        InputAction* Move() const { return m_Wrapper->m_Player_Move; }
        InputAction* Look() const { return m_Wrapper->m_Player_Look; }
        InputAction* Jump() const { return m_Wrapper->m_Player_Jump; }
        InputAction* Sprint() const { return m_Wrapper->m_Player_Sprint; }
        InputAction* ActivateTrigger() const { return m_Wrapper->m_Player_ActivateTrigger; }
        InputActionMap* Get() const { return m_Wrapper->m_Player; }
        void Enable() {
            if (auto* m = Get()) m->Enable();
        }
        void Disable() {
            if (auto* m = Get()) m->Disable();
        }
        bool enabled() const { return Get() && Get()->enabled(); }
        operator InputActionMap*() const { return Get(); }
        /// Moves every action's started, performed and canceled notifications to
        /// instance (null: only unsubscribes the previous listener).
        void SetCallbacks(IPlayerActions* instance);
    };

    /// Map "ShipControl" of the wrapper.
    struct ShipControlActions {
        PlayControlsCustom* m_Wrapper;
        explicit ShipControlActions(PlayControlsCustom& wrapper) : m_Wrapper(&wrapper) {}
        InputAction* Signal() const { return m_Wrapper->m_ShipControl_Signal; }
        InputAction* StartStopControls() const { return m_Wrapper->m_ShipControl_StartStopControls; }
        InputAction* Move() const { return m_Wrapper->m_ShipControl_Move; }
        InputActionMap* Get() const { return m_Wrapper->m_ShipControl; }
        void Enable() {
            if (auto* m = Get()) m->Enable();
        }
        void Disable() {
            if (auto* m = Get()) m->Disable();
        }
        bool enabled() const { return Get() && Get()->enabled(); }
        operator InputActionMap*() const { return Get(); }
        /// Moves every action's started, performed and canceled notifications to
        /// instance (null: only unsubscribes the previous listener).
        void SetCallbacks(IShipControlActions* instance);
    };

    /// Map "CannonControl" of the wrapper.
    struct CannonControlActions {
        PlayControlsCustom* m_Wrapper;
        explicit CannonControlActions(PlayControlsCustom& wrapper) : m_Wrapper(&wrapper) {}
        InputAction* WASD() const { return m_Wrapper->m_CannonControl_WASD; }
        InputAction* StartStopControls() const { return m_Wrapper->m_CannonControl_StartStopControls; }
        InputAction* Look() const { return m_Wrapper->m_CannonControl_Look; }
        InputAction* Fire() const { return m_Wrapper->m_CannonControl_Fire; }
        InputAction* FireHollrand() const { return m_Wrapper->m_CannonControl_FireHollrand; }
        InputActionMap* Get() const { return m_Wrapper->m_CannonControl; }
        void Enable() {
            if (auto* m = Get()) m->Enable();
        }
        void Disable() {
            if (auto* m = Get()) m->Disable();
        }
        bool enabled() const { return Get() && Get()->enabled(); }
        operator InputActionMap*() const { return Get(); }
        /// Moves every action's started, performed and canceled notifications to
        /// instance (null: only unsubscribes the previous listener).
        void SetCallbacks(ICannonControlActions* instance);
    };

    /// Parses the embedded document and looks up every map and action; a missing
    /// name fails with InputNotFoundError.
    PlayControlsCustom();
    /// The embedded action document.
    static const char* Document();

    PlayerActions Player() { return PlayerActions(*this); }
    ShipControlActions ShipControl() { return ShipControlActions(*this); }
    CannonControlActions CannonControl() { return CannonControlActions(*this); }

    const InputControlScheme& KeyboardMouseScheme() const { return SchemeAt(m_KeyboardMouseSchemeIndex, "KeyboardMouse"); }
    const InputControlScheme& GamepadScheme() const { return SchemeAt(m_GamepadSchemeIndex, "Gamepad"); }
    const InputControlScheme& XboxControllerScheme() const { return SchemeAt(m_XboxControllerSchemeIndex, "Xbox Controller"); }
    const InputControlScheme& PS4ControllerScheme() const { return SchemeAt(m_PS4ControllerSchemeIndex, "PS4 Controller"); }

    // Maps, actions and listeners, as looked up at construction.
    InputActionMap* m_Player = nullptr;
    InputAction* m_Player_Move = nullptr;
    InputAction* m_Player_Look = nullptr;
    InputAction* m_Player_Jump = nullptr;
    InputAction* m_Player_Sprint = nullptr;
    InputAction* m_Player_ActivateTrigger = nullptr;
    IPlayerActions* m_PlayerActionsCallbackInterface = nullptr;
    InputActionMap* m_ShipControl = nullptr;
    InputAction* m_ShipControl_Signal = nullptr;
    InputAction* m_ShipControl_StartStopControls = nullptr;
    InputAction* m_ShipControl_Move = nullptr;
    IShipControlActions* m_ShipControlActionsCallbackInterface = nullptr;
    InputActionMap* m_CannonControl = nullptr;
    InputAction* m_CannonControl_WASD = nullptr;
    InputAction* m_CannonControl_StartStopControls = nullptr;
    InputAction* m_CannonControl_Look = nullptr;
    InputAction* m_CannonControl_Fire = nullptr;
    InputAction* m_CannonControl_FireHollrand = nullptr;
    ICannonControlActions* m_CannonControlActionsCallbackInterface = nullptr;
    mutable int m_KeyboardMouseSchemeIndex = -1;
    mutable int m_GamepadSchemeIndex = -1;
    mutable int m_XboxControllerSchemeIndex = -1;
    mutable int m_PS4ControllerSchemeIndex = -1;

protected:
    void OnDisposed() override;
};

}  // namespace brisko::vantrell::inputs
