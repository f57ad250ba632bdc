// Calls from one subsystem into another that sits above it (the course closing the
// settings screen, asking the ad scheduler for an offer). The owning component installs
// the hook while it exists; an empty hook means the component is absent, and the call
// is skipped.
#pragma once

#include <functional>
#include <map>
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

    /// Screens outside the overlay gate that want the pointer free while they show (the die
    /// screen, the appearance panel), by owner.
    static inline std::map<const void*, std::function<bool()>> pointerWanted;
    static bool PointerWanted() {
        for (auto& [owner, wants] : pointerWanted)
            if (wants && wants()) return true;
        return false;
    }
    static void Call(const std::function<void()>& hook) {
        if (hook) hook();
    }
};

}  // namespace brisko
