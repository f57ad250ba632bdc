/*
 * Embeds an input action document as text and resolves its maps and actions into direct pointers,
 * so callers reach Move or Signal without a name lookup. The constructor hands the text to the
 * base class, then finds the names through _asset. Player() and ShipControl() return small views
 * that hold just a pointer back to the wrapper, so views of one map share its state and must not
 * outlive it. SetCallbacks on a view builds one operation per action and passes them to Rewire.
 * OnDisposed clears the pointers, after which both views report their map as not enabled.
 */
#include "game/input/PlayControlsInput.h"

namespace brisko {

namespace {
// The json delimiter is needed because the text itself contains a closing parenthesis followed by
// a quote, as in the path of Move's composite, which would end a plain raw string early. Bindings
// point to their action by its name, so renaming an action means changing its binding rows and the
// constructor's lookup too. A composite row comes directly before its part rows; Move lists two
// sets of up, down, left and right under one composite, letters and arrows. Look carries a
// separate scale per device, x=0.05 for the pointer and x=300 for the stick, so tuning one leaves
// the other alone.
const char kDocument[] = R"json({
  "name": "PlayControls",
  "maps": [
    {
      "name": "Player", "id": "d69b0e05-92aa-5093-a813-54db5678a3f4",
      "actions": [
        {"name": "Move", "type": "Value", "id": "7395a7fc-7d71-5f44-acb9-049bd2c9d2bf", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Look", "type": "Value", "id": "4971a51e-9c16-5ab5-94e4-b80289b127cb", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Jump", "type": "Button", "id": "b094ddb6-fe9a-5caf-bf3d-1f532edaa9d1", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Sprint", "type": "PassThrough", "id": "a2c83f4e-504a-53c8-9a16-7c2687018074", "expectedControlType": "", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "ActivateTrigger", "type": "Button", "id": "aea83aa1-48a8-5d65-82f0-5634ab4c447a", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false}
      ],
      "bindings": [
        {"name": "WASD", "id": "4e0d19c4-2acc-5d0f-9f78-aa18f4d994ae", "path": "2DVector(mode=1)", "interactions": "", "processors": "", "groups": "", "action": "Move", "isComposite": true, "isPartOfComposite": false},
        {"name": "up", "id": "774dc209-938d-52ce-ab8f-956d142cddca", "path": "<Keyboard>/w", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "d3b67cad-c939-565b-bd0a-867b8c6f3290", "path": "<Keyboard>/s", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "0bd39bb4-301b-5c51-bd0d-ca282161448e", "path": "<Keyboard>/a", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "e284a4b0-089f-5cfd-8e02-51dd06fb51a3", "path": "<Keyboard>/d", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "up", "id": "710729db-ad14-5d2f-acfe-c34c74a7d47a", "path": "<Keyboard>/upArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "b686615b-e638-52d5-af7a-8cbae042e162", "path": "<Keyboard>/downArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "2fec2529-71f9-56fa-8985-8f07c96cd753", "path": "<Keyboard>/leftArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "3c43ba46-efb0-5f71-9ee5-691834aae2e7", "path": "<Keyboard>/rightArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "", "id": "d85c5b4a-1e76-5f9b-b08c-3e9c900e3897", "path": "<Gamepad>/leftStick", "interactions": "", "processors": "StickDeadzone", "groups": "Gamepad", "action": "Move", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "8949c7ed-fb79-551f-933e-8c40226088b9", "path": "<Pointer>/delta", "interactions": "", "processors": "InvertVector2(invertX=false),ScaleVector2(x=0.05,y=0.05)", "groups": "KeyboardMouse", "action": "Look", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "18920cbd-c38f-5f15-bf84-bc3d95cbaea6", "path": "<Gamepad>/rightStick", "interactions": "", "processors": "InvertVector2(invertX=false),StickDeadzone,ScaleVector2(x=300,y=300)", "groups": "Gamepad", "action": "Look", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "5b83a6b9-f74d-567f-936b-246a3bc24da4", "path": "<Keyboard>/space", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Jump", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "cf2c4010-6bc6-523c-a997-d869be2f7dbf", "path": "<Gamepad>/buttonSouth", "interactions": "", "processors": "", "groups": "Gamepad", "action": "Jump", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "9cebac65-5fd8-50e4-b82b-f756dbe9ea41", "path": "<Keyboard>/leftShift", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Sprint", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "83842fb9-b8aa-5048-8d98-0dea96624b46", "path": "<Gamepad>/leftTrigger", "interactions": "", "processors": "", "groups": "Gamepad", "action": "Sprint", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "c97a8696-df37-5f65-a88f-9c4a7ad8c413", "path": "<Keyboard>/e", "interactions": "Press", "processors": "", "groups": "", "action": "ActivateTrigger", "isComposite": false, "isPartOfComposite": false}
      ]
    },
    {
      "name": "ShipControl", "id": "3c9c5b03-f648-55a3-b586-3090b428be98",
      "actions": [
        {"name": "WASD", "type": "Value", "id": "b83ce136-92d9-5cf2-aee7-92d9887b51ea", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Signal", "type": "Button", "id": "cfa50ab2-c0e8-5ef5-879d-22f96f6fc225", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false}
      ],
      "bindings": [
        {"name": "WASD", "id": "bc3e273d-e8dd-58fe-89fe-b1c33ed9af96", "path": "2DVector", "interactions": "", "processors": "", "groups": "", "action": "WASD", "isComposite": true, "isPartOfComposite": false},
        {"name": "up", "id": "d09cfbe6-3a84-5547-ad42-7dc282c72fa9", "path": "<Keyboard>/w", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "2025de50-c014-57dd-b470-ed93e9c9b60f", "path": "<Keyboard>/s", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "09f961ad-5f08-5cdf-9f3b-05d1f450a484", "path": "<Keyboard>/a", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "9a29b0e1-c9fa-5438-9d0c-efca2394e4ae", "path": "<Keyboard>/d", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "", "id": "552abc05-ca74-5af8-84fe-4522c626d4e6", "path": "<Keyboard>/q", "interactions": "", "processors": "", "groups": "", "action": "Signal", "isComposite": false, "isPartOfComposite": false}
      ]
    }
  ],
  "controlSchemes": [
    {"name": "KeyboardMouse", "bindingGroup": "KeyboardMouse", "devices": [{"devicePath": "<Keyboard>", "isOptional": false, "isOR": false}, {"devicePath": "<Mouse>", "isOptional": false, "isOR": false}]},
    {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"devicePath": "<Gamepad>", "isOptional": true, "isOR": false}, {"devicePath": "<XInputController>", "isOptional": true, "isOR": false}, {"devicePath": "<DualShockGamepad>", "isOptional": true, "isOR": false}]},
    {"name": "Xbox Controller", "bindingGroup": "Xbox Controller", "devices": []},
    {"name": "PS4 Controller", "bindingGroup": "PS4 Controller", "devices": []}
  ]
})json";
}  // namespace

// Returns the same static text the constructor uses. It lives as long as the program, so callers
// may keep the pointer and must not free it.
const char* PlayControlsInput::Document() { return kDocument; }

// The base constructor runs before this body, which relies on _asset being ready. Each map has to
// be found before its actions, because the action lookups go through the map pointer.
PlayControlsInput::PlayControlsInput() : ActionSetWrapper(kDocument) {
    // Passing true makes a missing name an error instead of a null result, which is why the
    // following lines use m_Player without a check. The strings must match the document's names
    // exactly.
    m_Player = _asset->FindActionMap("Player", true);
    m_Player_Move = m_Player->FindAction("Move", true);
    m_Player_Look = m_Player->FindAction("Look", true);
    m_Player_Jump = m_Player->FindAction("Jump", true);
    m_Player_Sprint = m_Player->FindAction("Sprint", true);
    m_Player_ActivateTrigger = m_Player->FindAction("ActivateTrigger", true);
    // The ship map repeats the pattern. WASD is the name of an action here, while in the Player
    // map the same word names just a composite binding row of Move.
    m_ShipControl = _asset->FindActionMap("ShipControl", true);
    m_ShipControl_WASD = m_ShipControl->FindAction("WASD", true);
    m_ShipControl_Signal = m_ShipControl->FindAction("Signal", true);
}

// Clears every map, action and listener pointer so that none is left pointing into a disposed
// asset. The views cope with this: Get() then returns null, Enable and Disable do nothing, and
// enabled() is false. The scheme index fields keep their values. A pointer added to the class for
// a new action belongs in this list as well.
void PlayControlsInput::OnDisposed() {
    m_Player = nullptr;
    m_Player_Move = nullptr;
    m_Player_Look = nullptr;
    m_Player_Jump = nullptr;
    m_Player_Sprint = nullptr;
    m_Player_ActivateTrigger = nullptr;
    // The listener is forgotten, not deleted; the wrapper never owns it.
    m_PlayerActionsCallbackInterface = nullptr;
    m_ShipControl = nullptr;
    m_ShipControl_WASD = nullptr;
    m_ShipControl_Signal = nullptr;
    m_ShipControlActionsCallbackInterface = nullptr;
}

// Builds two lists in the same order, the map's actions and the listener's operations, so that
// position links them: OnJump is third among the operations just as Jump() is third among the
// actions. A new action must be inserted at the same place in both.
void PlayControlsInput::PlayerActions::SetCallbacks(IPlayerActions* instance) {
    std::vector<Operation> ops;
    // With a null listener ops stays empty while the action list is still passed in full, which is
    // how Rewire is told to subscribe nothing new.
    if (instance) {
        // Each operation captures the listener pointer by value and nothing of this view, so a
        // temporary view from Player() may vanish right after the call. The listener itself has to
        // stay alive for as long as it is subscribed.
        ops = {
            [instance](const CallbackContext& c) { instance->OnMove(c); },
            [instance](const CallbackContext& c) { instance->OnLook(c); },
            [instance](const CallbackContext& c) { instance->OnJump(c); },
            [instance](const CallbackContext& c) { instance->OnSprint(c); },
            [instance](const CallbackContext& c) { instance->OnActivateTrigger(c); }
        };
    }
    // Index 0 stands for the Player map and 1 for ShipControl, so the two listeners are rewired
    // separately. The cast looks for an Object within the listener at run time: it gives null when
    // the listener's class does not also derive from Object, and null for a null listener.
    m_Wrapper->Rewire(0, {Move(), Look(), Jump(), Sprint(), ActivateTrigger()}, ops, dynamic_cast<const Object*>(instance));
    // Stored after Rewire returns, so during that call the field still names the previous
    // listener.
    m_Wrapper->m_PlayerActionsCallbackInterface = instance;
}

// Works like the Player version with two actions: OnWASD is paired with WASD() and OnSignal with
// Signal(), again by position.
void PlayControlsInput::ShipControlActions::SetCallbacks(IShipControlActions* instance) {
    std::vector<Operation> ops;
    if (instance) {
        ops = {
            [instance](const CallbackContext& c) { instance->OnWASD(c); },
            [instance](const CallbackContext& c) { instance->OnSignal(c); }
        };
    }
    // The index must differ from the Player map's 0, since it is what tells Rewire which set of
    // subscriptions to replace.
    m_Wrapper->Rewire(1, {WASD(), Signal()}, ops, dynamic_cast<const Object*>(instance));
    m_Wrapper->m_ShipControlActionsCallbackInterface = instance;
}

}  // namespace brisko
