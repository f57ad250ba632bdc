// Calls from one subsystem into another that sits above it (the course closing the
// settings screen, asking the ad scheduler for an offer). The owning component installs
// the hook while it exists; an empty hook means the component is absent, and the call
// is skipped.
#pragma once

#include <functional>
#include <string>

namespace brisko {

struct GameHooks {
    /// The settings screen's SwitchScreenState.
    static inline std::function<void()> switchSettingsScreen;
    /// The ad scheduler's ShowFullscreenButton (an interstitial offer when its cool-down ran out).
    static inline std::function<void()> showFullscreenButton;
    /// The ad scheduler's ShowRewardedAd(key). An empty key only shows the ad screen and
    /// requests nothing (the scene wires the request beside it); "coins" asks for the coin unit.
    static inline std::function<void(const std::string&)> showRewardedAd;

    /// True while a screen that is not an overlay of the gate wants the pointer free (the die screen).
    static inline std::function<bool()> pointerWanted;

    static bool Ask(const std::function<bool()>& hook) { return hook && hook(); }
    static void Call(const std::function<void()>& hook) {
        if (hook) hook();
    }
};

}  // namespace brisko
