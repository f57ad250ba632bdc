// The player and ship action set of the earlier controls, built from its embedded document.
#pragma once

#include "game/input/ActionSetWrapper.h"

namespace brisko {

class PlayControlsInput : public ActionSetWrapper {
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
        virtual void OnWASD(const CallbackContext& context) = 0;
        virtual void OnSignal(const CallbackContext& context) = 0;
    };

    /// Map "Player" of the wrapper.
    struct PlayerActions {
        PlayControlsInput* m_Wrapper;
        explicit PlayerActions(PlayControlsInput& wrapper) : m_Wrapper(&wrapper) {}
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
        PlayControlsInput* m_Wrapper;
        explicit ShipControlActions(PlayControlsInput& wrapper) : m_Wrapper(&wrapper) {}
        InputAction* WASD() const { return m_Wrapper->m_ShipControl_WASD; }
        InputAction* Signal() const { return m_Wrapper->m_ShipControl_Signal; }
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

    /// Parses the embedded document and looks up every map and action; a missing
    /// name fails with InputNotFoundError.
    PlayControlsInput();
    /// The embedded action document.
    static const char* Document();

    PlayerActions Player() { return PlayerActions(*this); }
    ShipControlActions ShipControl() { return ShipControlActions(*this); }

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
    InputAction* m_ShipControl_WASD = nullptr;
    InputAction* m_ShipControl_Signal = nullptr;
    IShipControlActions* m_ShipControlActionsCallbackInterface = nullptr;
    mutable int m_KeyboardMouseSchemeIndex = -1;
    mutable int m_GamepadSchemeIndex = -1;
    mutable int m_XboxControllerSchemeIndex = -1;
    mutable int m_PS4ControllerSchemeIndex = -1;

protected:
    void OnDisposed() override;
};

}  // namespace brisko
