/*
 * Holds the input actions of three maps, Player, ShipControl and CannonControl, as one JSON
 * document and gives code direct pointers to those maps and actions. The constructor passes the
 * document to the base class and then finds each map and action by name, so the names in both
 * places must stay identical. The SetCallbacks methods pair a map's actions with a listener's
 * methods by position and hand both lists to Rewire. OnDisposed clears the cached pointers, after
 * which the map views have no map to enable.
 */
#include "game/input/PlayControlsCustom.h"

namespace brisko::vantrell::inputs {

namespace {
// The custom json delimiter is required: the text itself contains a closing bracket followed by a
// quote, as in 2DVector(mode=1), which would end a plain raw string there. Bindings name their
// action by string, so renaming an action means changing its bindings and the constructor's lookup
// together. A row with isComposite true opens a composite and the isPartOfComposite rows after it
// supply its directions, so those rows must stay directly behind it. For Look, a pointer delta of
// 20 on x becomes 20 * 0.05 = 1, while a stick's full 1 becomes 300.
const char kDocument[] = R"json({
  "name": "PlayControls",
  "maps": [
    {
      "name": "Player", "id": "75391ab8-3cb8-5890-a2a1-41a34b90bd38",
      "actions": [
        {"name": "Move", "type": "Value", "id": "ea11b159-d2b4-508f-901c-23b5cfdb5a9b", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Look", "type": "Value", "id": "75070f13-7f38-58b9-9e2f-ef288da28282", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Jump", "type": "Button", "id": "7e937bb8-4213-528d-b20a-f0b2e9079448", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Sprint", "type": "PassThrough", "id": "070b7cb4-04e4-5627-9a4f-eb0111008d6e", "expectedControlType": "", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "ActivateTrigger", "type": "Button", "id": "faabb0d9-53c2-5abc-97c4-ca198b5f4618", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false}
      ],
      "bindings": [
        {"name": "WASD", "id": "e0ab8b05-af36-5f91-84ac-82175f6b3388", "path": "2DVector(mode=1)", "interactions": "", "processors": "", "groups": "", "action": "Move", "isComposite": true, "isPartOfComposite": false},
        {"name": "up", "id": "7522e43a-4e8c-5761-8159-d880cb17b3ff", "path": "<Keyboard>/w", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "851a371f-e24d-5b1b-b565-be4849cfb995", "path": "<Keyboard>/s", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "8666be48-f3df-5181-b596-3414ab8960bd", "path": "<Keyboard>/a", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "b40874d0-9bb4-5661-b529-0d7300878048", "path": "<Keyboard>/d", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "up", "id": "caab9ee0-2859-5157-85fe-75edaafb26a8", "path": "<Keyboard>/upArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "900e47a3-4611-585f-9c87-ef7c4f9f3f8a", "path": "<Keyboard>/downArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "b6e6ceb5-5ad4-590f-81b1-55a1f95ef4e4", "path": "<Keyboard>/leftArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "75f7212e-e68d-596f-9f35-4fd82e8e4bed", "path": "<Keyboard>/rightArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "", "id": "541481db-27e7-5f35-97de-6d95b534c6a3", "path": "<Gamepad>/leftStick", "interactions": "", "processors": "StickDeadzone", "groups": "Gamepad", "action": "Move", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "014b59a7-2bbb-5e56-8e43-ece0ed79b0f4", "path": "<Pointer>/delta", "interactions": "", "processors": "InvertVector2(invertX=false),ScaleVector2(x=0.05,y=0.05)", "groups": "KeyboardMouse", "action": "Look", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "63c0a709-bf9d-5c2f-a38e-cac1deee8d77", "path": "<Gamepad>/rightStick", "interactions": "", "processors": "InvertVector2(invertX=false),StickDeadzone,ScaleVector2(x=300,y=300)", "groups": "Gamepad", "action": "Look", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "2b8f1bdb-8b58-5417-9d86-0edcc0416a12", "path": "<Keyboard>/space", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Jump", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "c5cd425c-c305-51ff-b440-ce0b84970b17", "path": "<Gamepad>/buttonSouth", "interactions": "", "processors": "", "groups": "Gamepad", "action": "Jump", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "ab8e590c-1f1b-5053-acfa-998437ff5522", "path": "<Keyboard>/leftShift", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Sprint", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "7d27fe14-6884-5fbc-936d-6f6cbda47eab", "path": "<Gamepad>/leftTrigger", "interactions": "", "processors": "", "groups": "Gamepad", "action": "Sprint", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "5e69085b-0e57-5b9e-b6cb-72f0ab033ecb", "path": "<Keyboard>/e", "interactions": "Press", "processors": "", "groups": "", "action": "ActivateTrigger", "isComposite": false, "isPartOfComposite": false}
      ]
    },
    {
      "name": "ShipControl", "id": "8ec66c7d-7528-5e23-880c-fe4a3d4d9b2c",
      "actions": [
        {"name": "Signal", "type": "Button", "id": "f29f8544-bcbb-5f8f-a0eb-0d3a1b500996", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "StartStopControls", "type": "Button", "id": "976c772b-5000-5199-b11d-c817d28edb9b", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Move", "type": "Value", "id": "461fab1a-43c6-583e-88c5-db4de93f36b0", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true}
      ],
      "bindings": [
        {"name": "", "id": "e583d3d4-392f-5e57-9fd4-4c067c07dd8f", "path": "<Keyboard>/q", "interactions": "Press", "processors": "", "groups": "", "action": "Signal", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "38d43066-ff0f-50aa-9cdc-7876f067eb8b", "path": "<Keyboard>/e", "interactions": "", "processors": "", "groups": "", "action": "StartStopControls", "isComposite": false, "isPartOfComposite": false},
        {"name": "WASD", "id": "2c18a534-455f-52a2-b7c2-080e27809c4c", "path": "2DVector", "interactions": "", "processors": "", "groups": "", "action": "Move", "isComposite": true, "isPartOfComposite": false},
        {"name": "up", "id": "4425c29b-5e0a-5bc7-af93-7783f52d333d", "path": "<Keyboard>/w", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "5da555c6-c166-5bc6-a9fa-a6753862ab8e", "path": "<Keyboard>/s", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "305aa345-38cc-5e7c-8ab4-e04051bccaf0", "path": "<Keyboard>/a", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "3dfc1026-a5ab-5369-8a3c-df720a420d2f", "path": "<Keyboard>/d", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "up", "id": "9891f92f-e2f1-575b-9f59-aac5efa58db3", "path": "<Keyboard>/upArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "c6c1d745-e43f-5bf1-ad41-b3d514d442d7", "path": "<Keyboard>/downArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "f1deedf0-dd5c-5316-906f-f765f71325d9", "path": "<Keyboard>/leftArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "f63ef7de-a66e-563f-bb72-843ee9d4dd0d", "path": "<Keyboard>/rightArrow", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Move", "isComposite": false, "isPartOfComposite": true},
        {"name": "", "id": "248e670b-6bd0-5054-8a19-3dbb49343c2b", "path": "<Gamepad>/leftStick", "interactions": "", "processors": "StickDeadzone", "groups": "Gamepad", "action": "Move", "isComposite": false, "isPartOfComposite": false}
      ]
    },
    {
      "name": "CannonControl", "id": "66ff7391-0ba8-5ebe-b28f-5fd042880ba8",
      "actions": [
        {"name": "WASD", "type": "Value", "id": "4507808d-6db5-5159-8160-d43742a62cb8", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "StartStopControls", "type": "Button", "id": "81c6f02c-2804-5028-bdb0-33ceafbbf052", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "Look", "type": "Value", "id": "53141575-1b51-5159-ab6d-acc3e35ec651", "expectedControlType": "Vector2", "processors": "", "interactions": "", "initialStateCheck": true},
        {"name": "Fire", "type": "Button", "id": "7b8a0d7c-b4e8-5c06-8ec9-40511bbc9d11", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false},
        {"name": "FireHollrand", "type": "Button", "id": "215fcb0f-02f6-5a51-9af4-458cf094f6f8", "expectedControlType": "Button", "processors": "", "interactions": "", "initialStateCheck": false}
      ],
      "bindings": [
        {"name": "WASD", "id": "d1dbdddc-f406-5b44-a86e-974cc1237a33", "path": "2DVector", "interactions": "", "processors": "", "groups": "", "action": "WASD", "isComposite": true, "isPartOfComposite": false},
        {"name": "up", "id": "c0346cc6-341d-5e89-9e2f-16a2b7a0f1e2", "path": "<Keyboard>/w", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "down", "id": "ce564545-f0c8-56ff-8b82-37578d2d9d92", "path": "<Keyboard>/s", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "left", "id": "7157020c-819c-562e-b47c-7d4f0f60d94c", "path": "<Keyboard>/a", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "right", "id": "d03f3b9d-685d-5816-90c5-a92f495a0bbe", "path": "<Keyboard>/d", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "WASD", "isComposite": false, "isPartOfComposite": true},
        {"name": "", "id": "350a2993-c412-5854-a903-27fa1e5dc033", "path": "<Keyboard>/e", "interactions": "", "processors": "", "groups": "", "action": "StartStopControls", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "e7e49f3e-d741-58f7-9ff2-6ed56cc86631", "path": "<Pointer>/delta", "interactions": "", "processors": "InvertVector2(invertX=false),ScaleVector2(x=0.05,y=0.05)", "groups": "KeyboardMouse", "action": "Look", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "c2b21046-346b-5862-bc33-e316c7669810", "path": "<Gamepad>/rightStick", "interactions": "", "processors": "InvertVector2(invertX=false),StickDeadzone,ScaleVector2(x=300,y=300)", "groups": "Gamepad", "action": "Look", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "60141075-d86b-5628-a381-a2eb55fc5f74", "path": "<Mouse>/leftButton", "interactions": "", "processors": "", "groups": "KeyboardMouse", "action": "Fire", "isComposite": false, "isPartOfComposite": false},
        {"name": "", "id": "0b7365e0-0a81-5327-8cd9-b8cc9453ceac", "path": "<Mouse>/rightButton", "interactions": "Press(behavior=2)", "processors": "", "groups": "KeyboardMouse", "action": "FireHollrand", "isComposite": false, "isPartOfComposite": false}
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

// Returns a pointer to static storage, valid for the whole run and not to be freed. It needs no
// instance, so the text can be read without building the action set.
const char* PlayControlsCustom::Document() { return kDocument; }

// The base class is constructed from the document before this body runs, which is why _asset can
// be searched here. If a lookup throws, the object never comes into being: the base part is
// destroyed, but this class's own destructor does not run.
PlayControlsCustom::PlayControlsCustom() : ActionSetWrapper(kDocument) {
    // Passing true makes a missing map an error instead of a null result. The lines below rely on
    // that, because they call through m_Player without a check.
    m_Player = _asset->FindActionMap("Player", true);
    // Actions are searched inside their own map and not across the asset, since names repeat: Move
    // is in Player and ShipControl, Look in Player and CannonControl, and StartStopControls in
    // ShipControl and CannonControl.
    m_Player_Move = m_Player->FindAction("Move", true);
    m_Player_Look = m_Player->FindAction("Look", true);
    m_Player_Jump = m_Player->FindAction("Jump", true);
    m_Player_Sprint = m_Player->FindAction("Sprint", true);
    m_Player_ActivateTrigger = m_Player->FindAction("ActivateTrigger", true);
    // The map must be found before its actions, as each lookup goes through the pointer set here.
    // Its Move is a separate action from the player's, with its own bindings and its own enabled
    // state.
    m_ShipControl = _asset->FindActionMap("ShipControl", true);
    m_ShipControl_Signal = m_ShipControl->FindAction("Signal", true);
    m_ShipControl_StartStopControls = m_ShipControl->FindAction("StartStopControls", true);
    m_ShipControl_Move = m_ShipControl->FindAction("Move", true);
    m_CannonControl = _asset->FindActionMap("CannonControl", true);
    // WASD is the name of an action here, while in the other two maps it is only the name of the
    // composite binding behind Move.
    m_CannonControl_WASD = m_CannonControl->FindAction("WASD", true);
    m_CannonControl_StartStopControls = m_CannonControl->FindAction("StartStopControls", true);
    m_CannonControl_Look = m_CannonControl->FindAction("Look", true);
    m_CannonControl_Fire = m_CannonControl->FindAction("Fire", true);
    // The spelling has to match the document letter for letter; correcting it on one side alone
    // would make construction fail.
    m_CannonControl_FireHollrand = m_CannonControl->FindAction("FireHollrand", true);
}

// Forgets the maps, actions and listeners without deleting them; the first two were only looked up
// through _asset. Once the map pointers are null, Enable and Disable on the map views do nothing
// and enabled() returns false, while the action accessors return null and must be checked before
// use. A map or action added to the constructor needs a matching line here, or its pointer would
// keep its old value after disposal.
void PlayControlsCustom::OnDisposed() {
    m_Player = nullptr;
    m_Player_Move = nullptr;
    m_Player_Look = nullptr;
    m_Player_Jump = nullptr;
    m_Player_Sprint = nullptr;
    m_Player_ActivateTrigger = nullptr;
    // This is the pointer last given to SetCallbacks. The listener object itself belongs to its
    // caller and is left alone.
    m_PlayerActionsCallbackInterface = nullptr;
    m_ShipControl = nullptr;
    m_ShipControl_Signal = nullptr;
    m_ShipControl_StartStopControls = nullptr;
    m_ShipControl_Move = nullptr;
    m_ShipControlActionsCallbackInterface = nullptr;
    m_CannonControl = nullptr;
    m_CannonControl_WASD = nullptr;
    m_CannonControl_StartStopControls = nullptr;
    m_CannonControl_Look = nullptr;
    m_CannonControl_Fire = nullptr;
    m_CannonControl_FireHollrand = nullptr;
    m_CannonControlActionsCallbackInterface = nullptr;
}

// Builds one forwarding function per action and lets Rewire connect them. The view holds only a
// pointer to the wrapper, so the change is made on the wrapper and is seen through every other
// view of it, including temporary ones returned by Player().
void PlayControlsCustom::PlayerActions::SetCallbacks(IPlayerActions* instance) {
    std::vector<Operation> ops;
    // A null listener leaves ops empty, so no lambda that would call through a null pointer is
    // ever created.
    if (instance) {
        // The order must match the action list given to Rewire below: entry 0 serves Move, entry 1
        // Look, and so on to entry 4 for ActivateTrigger. Swapping two entries would still
        // compile, since they all have the same type, but would send Jump to OnSprint, for
        // example. Each lambda copies the raw pointer, so the listener must stay alive while it is
        // subscribed.
        ops = {
            [instance](const CallbackContext& c) { instance->OnMove(c); },
            [instance](const CallbackContext& c) { instance->OnLook(c); },
            [instance](const CallbackContext& c) { instance->OnJump(c); },
            [instance](const CallbackContext& c) { instance->OnSprint(c); },
            [instance](const CallbackContext& c) { instance->OnActivateTrigger(c); }
        };
    }
    // The listener interface is not related to Object, so this is a cross-cast resolved at run
    // time. It works because the interface has virtual functions, and it gives null both for a
    // null listener and for one that is not also an Object. The first argument is this map's own
    // slot; the other two maps use 1 and 2.
    m_Wrapper->Rewire(0, {Move(), Look(), Jump(), Sprint(), ActivateTrigger()}, ops, dynamic_cast<const Object*>(instance));
    // Stored last, so if Rewire throws, the field still names the previous listener.
    m_Wrapper->m_PlayerActionsCallbackInterface = instance;
}

// Works as in PlayerActions, with three actions. OnStartStopControls and OnMove also appear in
// other listener interfaces, so a class that implements several of them and overrides such a
// method once receives the calls of each map there.
void PlayControlsCustom::ShipControlActions::SetCallbacks(IShipControlActions* instance) {
    std::vector<Operation> ops;
    if (instance) {
        // Same order as the action list below: Signal, StartStopControls, Move. Pressing q
        // therefore reaches entry 0 and OnSignal.
        ops = {
            [instance](const CallbackContext& c) { instance->OnSignal(c); },
            [instance](const CallbackContext& c) { instance->OnStartStopControls(c); },
            [instance](const CallbackContext& c) { instance->OnMove(c); }
        };
    }
    // Slot 1 keeps this map's subscriptions apart from the player's in slot 0, so both maps can
    // have listeners at the same time.
    m_Wrapper->Rewire(1, {Signal(), StartStopControls(), Move()}, ops, dynamic_cast<const Object*>(instance));
    m_Wrapper->m_ShipControlActionsCallbackInterface = instance;
}

// Replaces the listener of the cannon map alone; the listeners of the other maps are not passed to
// Rewire here and their fields stay as they are.
void PlayControlsCustom::CannonControlActions::SetCallbacks(ICannonControlActions* instance) {
    std::vector<Operation> ops;
    if (instance) {
        // The five entries follow the list below. The right mouse button is bound to FireHollrand,
        // the fifth action, so it arrives at entry 4 and OnFireHollrand.
        ops = {
            [instance](const CallbackContext& c) { instance->OnWASD(c); },
            [instance](const CallbackContext& c) { instance->OnStartStopControls(c); },
            [instance](const CallbackContext& c) { instance->OnLook(c); },
            [instance](const CallbackContext& c) { instance->OnFire(c); },
            [instance](const CallbackContext& c) { instance->OnFireHollrand(c); }
        };
    }
    // A new action in this map needs a lambda above and an accessor here at the same position.
    // Adding only one of them would leave the two lists with different lengths.
    m_Wrapper->Rewire(2, {WASD(), StartStopControls(), Look(), Fire(), FireHollrand()}, ops, dynamic_cast<const Object*>(instance));
    m_Wrapper->m_CannonControlActionsCallbackInterface = instance;
}

}  // namespace brisko::vantrell::inputs
