/*
 * Registers the input components with the shared ComponentRegistry, each under a string that
 * matches its class name. Some entries also chain Method calls, which pair a string with a member
 * function pointer. The compiler does not check these strings against the code, so renaming a
 * class or method leaves the old string in place.
 */
#include "game/input/ControlTypes.h"

#include "engine/core/Registry.h"
#include "game/input/InputSchemeSwitcher.h"
#include "game/input/KeyboardInput.h"
#include "game/input/MobileDisableAutoSwitchControls.h"
#include "game/input/MobileMouseProtectorBreaker.h"
#include "game/input/OnScreenButton.h"
#include "game/input/OnScreenMouse.h"
#include "game/input/OnScreenSectorStick.h"
#include "game/input/OnScreenStick.h"
#include "game/input/OnScreenStickTouch.h"
#include "game/input/PlayerTouchMovement.h"
#include "game/input/TouchesManager.h"

namespace brisko {

void RegisterControlTypes() {
    auto& r = ComponentRegistry::Get();
    // This is the same entry point the initInputScheme hook calls once the character's references
    // are stored.
    r.Register<InputSchemeSwitcher>("InputSchemeSwitcher")
        .Method("RequestingEnvironmentData", &InputSchemeSwitcher::RequestingEnvironmentData);
    r.Register<OnScreenButton>("OnScreenButton");
    r.Register<OnScreenSectorStick>("OnScreenSectorStick");
    r.Register<OnScreenStick>("OnScreenStick");
    r.Register<OnScreenStickTouch>("OnScreenStickTouch");
    r.Register<OnScreenMouse>("OnScreenMouse").Method("Break", &OnScreenMouse::Break);
    r.Register<MobileMouseProtectorBreaker>("MobileMouseProtectorBreaker");
    r.Register<MobileDisableAutoSwitchControls>("MobileDisableAutoSwitchControls");
    r.Register<TouchesManager>("TouchesManager");
    r.Register<FloatingJoystick>("FloatingJoystick");
    r.Register<PlayerTouchMovement>("PlayerTouchMovement");
    r.Register<KeyboardInput>("KeyboardInput")
        .Method("OnMove", &KeyboardInput::OnMove)
        .Method("OnJump", &KeyboardInput::OnJump)
        .Method("OnMenu", &KeyboardInput::OnMenu);
    // MenuCursor is declared in KeyboardInput.h, so it has no include of its own.
    r.Register<MenuCursor>("MenuCursor");
}

}  // namespace brisko
