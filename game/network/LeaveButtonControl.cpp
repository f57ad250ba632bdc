#include "game/network/LeaveButtonControl.h"

#include "game/network/MenuNetwork.h"

namespace brisko {

void LeaveButtonControl::LeaveStage() {
    // The connection ends either way: loading the menu must not leave it open.
    if (NetworkManager* manager = FindNetworkManager(world())) manager->StopClient();
    if (_leaveOrLoad) world().sceneManager().LoadScene(kMenuScene);
}

}  // namespace brisko
