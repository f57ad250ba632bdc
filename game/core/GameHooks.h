// Calls from one subsystem into another that sits above it: the course closing the
// settings screen, asking the ad scheduler for an offer, the character's set-up handing
// the character to the course and the menus. The component that answers installs its hook
// while it exists; an empty hook means that component is absent, and the call is skipped.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Object.h"

namespace brisko {

class RobloxController;
class Transform;
struct LocalCharacter;

/// One slot for a call into a higher subsystem. Installed with an owner, it empties itself
/// once that owner is destroyed, and only the owner that installed it can remove it.
template <class Sig>
class Hook;

template <class... A>
class Hook<void(A...)> {
public:
    using Fn = std::function<void(A...)>;

    void Install(const Object* owner, Fn fn) {
        _owner = owner ? owner->handle() : nullptr;
        _owned = owner != nullptr;
        _fn = std::move(fn);
    }
    /// Clears the hook when it is still the owner's.
    void Remove(const Object* owner) {
        if (_owned && owner && _owner == owner->handle()) Clear();
    }
    void Clear() {
        _fn = nullptr;
        _owner.reset();
        _owned = false;
    }
    /// An ownerless hook (tests, process-wide services).
    Hook& operator=(Fn fn) {
        Install(nullptr, std::move(fn));
        return *this;
    }
    Hook& operator=(std::nullptr_t) {
        Clear();
        return *this;
    }
    explicit operator bool() const { return _fn && (!_owned || IsAlive(_owner)); }
    /// Calls the hook; nothing when it is empty.
    void operator()(A... args) const {
        if (*this) _fn(args...);
    }

private:
    Fn _fn;
    std::shared_ptr<Object::Handle> _owner;
    bool _owned = false;
};

struct GameHooks {
    /// The settings screen's SwitchScreenState.
    static inline Hook<void()> switchSettingsScreen;
    /// The ad scheduler's ShowFullscreenButton (an interstitial offer when its cool-down ran out).
    static inline Hook<void()> showFullscreenButton;
    /// The ad scheduler's ShowRewardedAd(key). An empty key only shows the ad screen and
    /// requests nothing (the scene wires the request beside it); "coins" asks for the coin unit.
    static inline Hook<void(const std::string&)> showRewardedAd;

    /// Screens outside the overlay gate that want the pointer free while they show (the die
    /// screen, the appearance panel), by owner.
    static inline std::map<const void*, std::function<bool()>> pointerWanted;
    static bool PointerWanted() {
        for (auto& [owner, wants] : pointerWanted)
            if (wants && wants()) return true;
        return false;
    }

    // The local character's set-up (offline and online alike), in the order it runs.
    /// The control scheme switcher's Init and RequestingEnvironmentData. Without it the
    /// keyboard-and-mouse map drives the character.
    static inline Hook<void(LocalCharacter&)> initInputScheme;
    /// The course manager takes the character's transform.
    static inline Hook<void(Transform*)> courseTakesPlayer;
    /// The settings screen takes the motor's menu key.
    static inline Hook<void(RobloxController&)> settingsTakesMenuKey;
    /// The chat panel's OpenChat and CloseChat (online only).
    static inline Hook<void()> openChat;
    static inline Hook<void()> closeChat;

    template <class H>
    static void Call(const H& hook) {
        if (hook) hook();
    }
};

}  // namespace brisko
