/*
 * Carries advertising and sign-in requests to the page's JavaScript object and brings its answers
 * back into the game. Requests go out through the EM_JS functions; answers wait on the page until
 * Pending pulls them into one shared list, from which PageAdNetwork::Advance takes the "ad"
 * reports and PagePortalSignIn::Tick the "signin" ones. A show is matched to its later reports by
 * the number the page returned for it. Loads and banner loads are answered here without asking the
 * page, which is told only whether a banner is visible.
 */
#include "game/ads/PagePortal.h"

#include <emscripten.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "game/ads/AdUnits.h"

namespace brisko {

namespace {

// Gives the page's number for the show, or 0 without a portal object; Show counts only a number
// above 0 as accepted.
EM_JS(int, brisko_portal_show_ad, (const char* kind, const char* unit), {
    const p = window["BriskoPortal"];
    return p ? p.showAd(UTF8ToString(kind), UTF8ToString(unit)) : 0;
});
EM_JS(void, brisko_portal_banner, (int shown), {
    const p = window["BriskoPortal"];
    if (p) p.showBanner(!!shown);
});
EM_JS(int, brisko_portal_sign_in, (), {
    const p = window["BriskoPortal"];
    return p ? p.signIn() : 0;
});
// What the page reported since the last call, as a JSON array (null: nothing).
EM_JS(char*, brisko_portal_reports, (), {
    const p = window["BriskoPortal"];
    if (!p || !p.reports.length) return 0;
    const text = JSON.stringify(p.reports.splice(0));
    return stringToNewUTF8(text);
});

nlohmann::json Reports() {
    char* text = brisko_portal_reports();
    if (!text) return nlohmann::json::array();
    nlohmann::json doc = brisko::ParseJson(text);
    // stringToNewUTF8 allocated the text on the module's heap, so it is released here once parsed.
    std::free(text);
    return doc.is_array() ? doc : nlohmann::json::array();
}

// Reports the sign-in and the advertisements share; each takes its own.
nlohmann::json& Pending() {
    static nlohmann::json pending = nlohmann::json::array();
    for (auto& r : Reports()) pending.push_back(std::move(r));
    return pending;
}

template <class Take>
void TakeReports(const char* what, Take take) {
    // With "ad", a list of ad, signin, ad runs take twice and leaves the signin report for the
    // other reader.
    auto& all = Pending();
    nlohmann::json rest = nlohmann::json::array();
    for (auto& r : all) {
        if (r.is_object() && r.value("what", "") == what) take(r);
        else rest.push_back(std::move(r));
    }
    all = std::move(rest);
}

}  // namespace

PageAdNetwork::PageAdNetwork() {
    _rewards[AdUnits::rewarded] = {50, "Coin"};
    _rewards[AdUnits::rewardedCoins] = {50, "Coin"};
    _rewards[AdUnits::rewardedPesel] = {1, "Pesel"};
    _rewards[AdUnits::rewardedLife] = {1, "Life"};
}

void PageAdNetwork::Load(AdLoader& loader, const AdRequestConfiguration& config) {
    // The page has every advertisement at hand: a load ends at the next tick.
    _loads.push_back({loader._alive, &loader, loader.kind(), config.adUnitId});
}

void PageAdNetwork::Show(FullscreenAd& ad) {
    std::string failure;
    if (ad._destroyed) failure = "Ad is destroyed";
    else if (ad._showRequested) failure = "Ad was already shown";
    if (failure.empty()) {
        // Set before the page is asked, so a refused show uses the advertisement up too: another
        // Show fails with "Ad was already shown".
        ad._showRequested = true;
        const int id = brisko_portal_show_ad(ToString(ad.kind()), ad.adUnitId().c_str());
        if (id > 0) {
            _shows[id] = ad.weak_from_this();
            return;
        }
        failure = "the page has no advertising";
    }
    ad.OnAdFailedToShow.Invoke(failure);
}

void PageAdNetwork::LoadBanner(Banner& banner) {
    _banners.push_back({banner._alive, &banner});
    banner._loaded = true;
    banner.OnAdLoaded.Invoke();
}

bool PageAdNetwork::bannerVisible() const {
    // The banner is a raw pointer, so its alive flag must be tested before it is touched.
    for (const auto& b : _banners)
        if (!b.alive.expired() && b.banner->visible()) return true;
    return false;
}

void PageAdNetwork::Advance(double) {
    // Taken out of the member first: a handler that asks for another load queues it for the next
    // tick instead of growing the vector being walked.
    auto loads = std::move(_loads);
    _loads.clear();
    for (auto& l : loads) {
        auto alive = l.alive.lock();
        if (!alive || !*alive) continue;
        if (!IsValidAdUnitId(l.unit)) {
            l.loader->OnAdFailedToLoad.Invoke("Ad request failed: invalid ad unit id '" + l.unit + "'");
            continue;
        }
        l.loader->OnAdLoaded.Invoke(std::make_shared<FullscreenAd>(l.kind, l.unit));
    }
    std::erase_if(_banners, [](const ShownBanner& b) { return b.alive.expired() || b.banner->destroyed(); });
    static bool shownBefore = false;
    const bool banner = bannerVisible();
    // The page hears only of changes, not of every frame.
    if (banner != shownBefore) brisko_portal_banner(banner ? 1 : 0);
    shownBefore = banner;

    TakeReports("ad", [this](const nlohmann::json& r) {
        const int id = r.value("id", 0);
        auto it = _shows.find(id);
        if (it == _shows.end()) return;
        // The lock keeps the advertisement alive while its handlers run, even if one of them drops
        // the last other reference.
        auto ad = it->second.lock();
        const std::string event = r.value("event", "");
        if (!ad || ad->_destroyed) {
            _shows.erase(it);
            return;
        }
        if (event == "shown") {
            ad->_showing = true;
            ad->OnAdShown.Invoke();
            const ImpressionData data{r.contains("impression") ? std::optional<std::string>(r["impression"].dump()) : std::nullopt};
            // A handler of OnAdShown may have destroyed the advertisement, after which no callback
            // may follow.
            if (!ad->_destroyed) ad->OnAdImpression.Invoke(&data);
        } else if (event == "clicked") {
            ad->OnAdClicked.Invoke();
        } else if (event == "ended" || event == "closed") {
            // "ended": watched to its end; "closed": the player closed it first.
            if (event == "ended" && ad->kind() == AdKind::Rewarded) {
                // The reward goes out before the dismissal. An "ended" report for
                // AdUnits::rewardedLife pays 1 "Life"; a unit missing from the table pays 1
                // "Coin".
                auto reward = _rewards.find(ad->adUnitId());
                ad->OnRewarded.Invoke(reward != _rewards.end() ? reward->second : Reward{1, "Coin"});
            }
            ad->_showing = false;
            if (!ad->_destroyed) ad->OnAdDismissed.Invoke();
            _shows.erase(it);
        } else if (event == "failed") {
            ad->OnAdFailedToShow.Invoke(r.value("message", std::string("the advertisement did not show")));
            _shows.erase(it);
        }
    });
}

void PagePortalSignIn::Begin(Reply reply) {
    // A second press while one is under way keeps the first.
    if (_reply) return;
    if (!brisko_portal_sign_in()) {
        Log::Warning("The page has no sign-in");
        reply(false);
        return;
    }
    _reply = std::move(reply);
}

void PagePortalSignIn::Tick(double) {
    if (!_reply) return;
    TakeReports("signin", [this](const nlohmann::json& r) {
        if (!_reply) return;
        // Moved out and cleared before the call, so the reply itself can begin a new sign-in
        // without being turned away as a second press.
        Reply reply = std::move(_reply);
        _reply = nullptr;
        reply(r.value("ok", false));
    });
}

void UsePagePortal() {
    MobileAds::SetNetwork(std::make_unique<PageAdNetwork>());
    PortalSignIn::SetService(std::make_unique<PagePortalSignIn>());
}

}  // namespace brisko
