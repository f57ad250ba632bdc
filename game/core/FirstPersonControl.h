// What a station looks for on the player to switch the player's own first-person control
// off and on: any component that also derives from this.
#pragma once

namespace brisko {

class FirstPersonControl {
public:
    virtual ~FirstPersonControl() = default;
};

}  // namespace brisko
