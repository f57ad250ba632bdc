/*
 * Puts ads behind one replaceable AdNetwork and supplies an in-memory network that simulates them.
 * Ads, loaders and banners forward their requests to MobileAds::Network(), and the fake turns each
 * into work queued with a due time. MobileAds::Tick advances that queue once per frame, and the
 * queued work then raises the events on the loader, ad or banner. Since the target may be gone by
 * then, the work holds weak references and checks alive and destroyed flags before each use.
 */
#include "game/ads/MobileAds.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/ads/AdUnits.h"

namespace brisko {

const char* ToString(AdKind kind) {
    switch (kind) {
        case AdKind::Interstitial: return "interstitial";
        case AdKind::Rewarded: return "rewarded";
        case AdKind::AppOpen: return "app-open";
        case AdKind::Banner: return "banner";
    }
    return "?";
}

bool IsValidAdUnitId(const std::string& id) {
    // For "R-M-123-4" the rest is "123-4" with its dash at 3, which passes. "R-M-123-" fails
    // because nothing follows the dash, and "R-M-1-2-3" fails on its second dash.
    if (!id.starts_with("R-M-")) return false;
    const std::string rest = id.substr(4);
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size()) return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); }) &&
           rest.find('-', dash + 1) == std::string::npos;
}

// --- the layer ----------------------------------------------------------------------

namespace {
std::unique_ptr<AdNetwork>& NetworkSlot() {
    static std::unique_ptr<AdNetwork> network;
    return network;
}
struct TickState {
    const World* world = nullptr;
    uint64_t frame = UINT64_MAX;
};
TickState& Ticks() {
    static TickState t;
    return t;
}
}  // namespace

AdNetwork& MobileAds::Network() {
    auto& slot = NetworkSlot();
    // Checked on each call, so installing a null network brings back a fresh fake at the next use.
    if (!slot) slot = std::make_unique<FakeAdNetwork>();
    return *slot;
}

// Destroys the previous network along with its queued callbacks, so references to it end here. It
// must not be called from inside a network callback, as Advance would still be running on the
// destroyed object.
void MobileAds::SetNetwork(std::unique_ptr<AdNetwork> network) { NetworkSlot() = std::move(network); }

FakeAdNetwork& MobileAds::UseFake() {
    auto fake = std::make_unique<FakeAdNetwork>();
    FakeAdNetwork& ref = *fake;
    SetNetwork(std::move(fake));
    // Forgetting the last tick lets the new fake advance even in a frame that has already been
    // ticked.
    Ticks() = {};
    return ref;
}

void MobileAds::Tick(World& world) {
    TickState& t = Ticks();
    const uint64_t frame = world.time().frameCount;
    // Several adapters tick in one frame; without this check three of them would make time run
    // three times as fast. The world is compared too, since a new world can reach the same frame
    // number.
    if (t.world == &world && t.frame == frame) return;
    t.world = &world;
    t.frame = frame;
    Network().Advance(world.time().unscaledDeltaTime);
}

Event<bool>& AppStateObserver::OnAppStateChanged() {
    static Event<bool> e;
    return e;
}

int ScreenUtils::ConvertPixelsToDp(int pixels) {
    // A zero, negative or non-finite density counts as 1. The result is cut toward zero: 1281
    // pixels at density 2 give 640.
    const float d = density > 0 && std::isfinite(density) ? density : 1.0f;
    return static_cast<int>(static_cast<float>(pixels) / d);
}

void FullscreenAd::Show() { MobileAds::Network().Show(*this); }

void FullscreenAd::Destroy() {
    // Nothing is taken out of the network's queue; the pending work sees this flag when it falls
    // due and returns.
    _destroyed = true;
    _showing = false;
}

void AdLoader::LoadAd(const AdRequestConfiguration& config) { MobileAds::Network().Load(*this, config); }

Banner::Banner(std::string adUnitId, BannerAdSize size, AdPosition position)
    : _adUnitId(std::move(adUnitId)), _size(size), _position(position), _alive(std::make_shared<bool>(true)) {}

// Work that has locked the flag keeps it readable after the banner is gone, so a listener may
// delete the banner in the middle of a callback.
Banner::~Banner() { *_alive = false; }

void Banner::LoadAd(const AdRequest&) {
    if (_destroyed) return;
    MobileAds::Network().LoadBanner(*this);
}
void Banner::Show() {
    if (!_destroyed) _visible = true;
}
void Banner::Hide() { _visible = false; }
void Banner::Destroy() {
    _destroyed = true;
    _visible = false;
}

// --- the fake network ---------------------------------------------------------------

FakeAdNetwork::FakeAdNetwork() {
    // What each rewarded unit pays; a unit without an entry pays 1 "Coin" when its ad is watched
    // to the end.
    SetReward(AdUnits::rewarded, {50, "Coin"});
    SetReward(AdUnits::rewardedCoins, {50, "Coin"});
    SetReward(AdUnits::rewardedPesel, {1, "Pesel"});
    SetReward(AdUnits::rewardedLife, {1, "Life"});
}

void FakeAdNetwork::After(double delay, std::function<void()> run) {
    const double d = delay > 0 && std::isfinite(delay) ? delay : 0.0;
    _queue.push_back({_now + d, _order++, std::move(run)});
}

void FakeAdNetwork::Load(AdLoader& loader, const AdRequestConfiguration& config) {
    const AdKind kind = loader.kind();
    // Recorded before validation, so requests that go on to fail are listed too.
    _loads.push_back({kind, config.adUnitId, MobileAds::ageRestrictedUser()});
    const KindSettings& s = Settings(kind);
    // The outcome is fixed at the time of the request; changing the settings while a load is
    // pending affects later loads only.
    std::optional<std::string> failure = s.failLoad;
    if (!failure && !IsValidAdUnitId(config.adUnitId)) failure = "Ad request failed: invalid ad unit id '" + config.adUnitId + "'";
    std::weak_ptr<bool> alive = loader._alive;
    AdLoader* target = &loader;
    After(s.loadDelay, [alive, target, kind, failure, unit = config.adUnitId] {
        auto a = alive.lock();
        if (!a || !*a) return;
        if (failure) {
            target->OnAdFailedToLoad.Invoke(*failure);
        } else {
            // The network keeps no reference to the new ad. Unless a listener stores the pointer,
            // the ad ends with this call.
            target->OnAdLoaded.Invoke(std::make_shared<FullscreenAd>(kind, unit));
        }
    });
}

void FakeAdNetwork::Show(FullscreenAd& ad) {
    // The ad must be owned by a shared_ptr; otherwise this is empty and no callback follows.
    std::weak_ptr<FullscreenAd> weak = ad.weak_from_this();
    const KindSettings& s = Settings(ad.kind());
    std::optional<std::string> failure = s.failShow;
    if (!failure && ad._destroyed) failure = "Ad is destroyed";
    if (!failure && ad._showRequested) failure = "Ad was already shown";
    // Set only for a show that was accepted, so one refused through failShow can be tried again.
    if (!failure) ad._showRequested = true;
    After(s.showDelay, [this, weak, failure, impression = s.impression, watch = s.watchTime] {
        auto a = weak.lock();
        if (!a || a->_destroyed) return;
        if (failure) {
            a->OnAdFailedToShow.Invoke(*failure);
            return;
        }
        a->_showing = true;
        _onScreen = a;
        // With default settings a show asked for at 0.5 appears at 0.6 and closes itself at 5.6.
        _onScreenUntil = _now + watch;
        a->OnAdShown.Invoke();
        // A listener may have destroyed the ad during the previous event, so the flag is read
        // again before going on.
        if (a->_destroyed) return;
        const ImpressionData data{impression};
        a->OnAdImpression.Invoke(&data);
        After(watch, [this, weak] {
            auto b = weak.lock();
            if (!b || b->_destroyed || !b->_showing) return;  // closed by the player first
            if (b->kind() == AdKind::Rewarded) {
                auto it = _rewards.find(b->adUnitId());
                const Reward reward = it != _rewards.end() ? it->second : Reward{1, "Coin"};
                b->OnRewarded.Invoke(reward);
                if (b->_destroyed) return;
            }
            b->_showing = false;
            b->OnAdDismissed.Invoke();
        });
    });
}

double FakeAdNetwork::secondsLeft() const {
    auto a = _onScreen.lock();
    return a && a->_showing ? std::max(0.0, _onScreenUntil - _now) : 0.0;
}

void FakeAdNetwork::CloseOnScreen() {
    auto a = _onScreen.lock();
    if (!a || !a->_showing || a->_destroyed) return;
    // Cleared before the event, so the work queued for the end of the watch time finds the ad
    // closed and neither pays nor dismisses it again.
    a->_showing = false;
    _onScreen.reset();
    a->OnAdDismissed.Invoke();
}

bool FakeAdNetwork::bannerVisible() const {
    for (auto& [alive, banner] : _banners) {
        auto a = alive.lock();
        // The alive flag is tested first because the banner pointer is raw and dangles once the
        // banner is deleted.
        if (a && *a && !banner->_destroyed && banner->_loaded && banner->_visible) return true;
    }
    return false;
}

void FakeAdNetwork::LoadBanner(Banner& banner) {
    const KindSettings& s = Settings(AdKind::Banner);
    std::optional<std::string> failure = s.failLoad;
    if (!failure && !IsValidAdUnitId(banner.adUnitId()))
        failure = "Ad request failed: invalid ad unit id '" + banner.adUnitId() + "'";
    _loads.push_back({AdKind::Banner, banner.adUnitId(), MobileAds::ageRestrictedUser()});
    std::weak_ptr<bool> alive = banner._alive;
    Banner* target = &banner;
    // Each LoadAd adds an entry, so one banner can be listed more than once; Click and
    // LeaveAndReturn stop at their first match and raise its events once.
    _banners.emplace_back(alive, target);
    After(s.loadDelay, [alive, target, failure, impression = s.impression] {
        auto a = alive.lock();
        if (!a || !*a || target->_destroyed) return;
        if (failure) {
            target->OnAdFailedToLoad.Invoke(*failure);
            return;
        }
        target->_loaded = true;
        target->OnAdLoaded.Invoke();
        if (!*a || target->_destroyed) return;
        if (impression) {
            const ImpressionData data{impression};
            target->OnImpression.Invoke(&data);
        } else {
            target->OnImpression.Invoke(nullptr);
        }
    });
}

// Runs due work in time order with the clock set to each due time. Advance(1.0) from 0 with an
// interstitial load due at 0.5 runs the load, whose handler queues a show for 0.6; that runs too,
// its dismissal at 5.6 stays queued, and the clock ends at 1.0.
void FakeAdNetwork::Advance(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
    const double until = _now + seconds;
    // Callbacks may queue more work; what falls due within this step runs now, in time
    // order. The count bounds a network whose delays are all zero.
    for (int guard = 0; guard < 10000; ++guard) {
        auto next = std::min_element(_queue.begin(), _queue.end(), [](const Pending& a, const Pending& b) {
            // Work due at the same time runs in the order it was queued.
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == _queue.end() || next->due > until) break;
        // Work left over when the count ran out can be due before the current time; the clock must
        // not go back for it.
        _now = std::max(_now, next->due);
        // Taken out of the queue before it runs, because the callback may queue more and
        // invalidate the iterator.
        auto run = std::move(next->run);
        _queue.erase(next);
        run();
    }
    _now = until;
}

void FakeAdNetwork::Click() {
    if (auto ad = _onScreen.lock(); ad && ad->_showing && !ad->_destroyed) {
        ad->OnAdClicked.Invoke();
        return;
    }
    for (auto& [alive, banner] : _banners) {
        auto a = alive.lock();
        if (a && *a && banner->visible()) {
            banner->OnAdClicked.Invoke();
            return;
        }
    }
}

void FakeAdNetwork::LeaveAndReturn() {
    for (auto& [alive, banner] : _banners) {
        auto a = alive.lock();
        if (a && *a && banner->visible()) {
            banner->OnLeftApplication.Invoke();
            if (*a) banner->OnReturnedToApplication.Invoke();
            return;
        }
    }
}

}  // namespace brisko
