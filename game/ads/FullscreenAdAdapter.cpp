/*
 * Turns the callbacks of one loader and of the ad it holds into log lines and AdsManager events.
 * Load drops the held ad and asks for a new one; the answer returns through the loader listeners
 * added in Awake, and a derived HandleAdLoaded stores the ad that ShowLoaded subscribes to and
 * shows. Update steps the network that delivers these callbacks. The listeners capture this
 * adapter's raw pointer, so OnDestroy has to remove them before the component goes away.
 */
#include "game/ads/FullscreenAdAdapter.h"

#include "game/ads/AdsManager.h"

namespace brisko {

void FullscreenAdAdapter::DisplayMessage(const std::string& message) { Log::Info("YandexMobileAds: {0}", message); }

void FullscreenAdAdapter::Awake() {
    _loaderListeners = {
        _loader.OnAdLoaded.AddListener(this, [this](std::shared_ptr<FullscreenAd> ad) { HandleAdLoaded(std::move(ad)); }),
        _loader.OnAdFailedToLoad.AddListener(this, [this](std::string m) { HandleAdFailedToLoad(m); }),
    };
}

void FullscreenAdAdapter::Update() { MobileAds::Tick(world()); }

void FullscreenAdAdapter::OnDestroy() {
    _loader.OnAdLoaded.RemoveListeners(this);
    _loader.OnAdFailedToLoad.RemoveListeners(this);
    _loaderListeners.clear();
    UnsubscribeAd();
}

void FullscreenAdAdapter::Load(const std::string& adUnitId) {
    // Set before LoadAd because FakeAdNetwork copies the flag into its load record at the moment
    // of the request.
    MobileAds::SetAgeRestrictedUser(true);
    DropAd();
    _loader.LoadAd(CreateAdRequest(adUnitId));
}

void FullscreenAdAdapter::UnsubscribeAd() {
    if (!_ad || !_adSubscribed) return;
    _ad->OnAdClicked.RemoveListeners(this);
    _ad->OnAdShown.RemoveListeners(this);
    _ad->OnAdFailedToShow.RemoveListeners(this);
    _ad->OnAdImpression.RemoveListeners(this);
    _ad->OnAdDismissed.RemoveListeners(this);
    // SubscribeExtra adds this one in the rewarded adapter. A subclass that hooks a further event
    // there needs its removal here as well.
    _ad->OnRewarded.RemoveListeners(this);
    _adSubscribed = false;
}

void FullscreenAdAdapter::DropAd() {
    if (!_ad) return;
    UnsubscribeAd();
    // Destroy makes callbacks still queued for this ad return without effect, even if someone else
    // holds a reference to it.
    _ad->Destroy();
    _ad.reset();
}

// True means a show was requested, not that the ad appeared; a refusal arrives later through
// HandleAdFailedToShow.
bool FullscreenAdAdapter::ShowLoaded() {
    if (!_ad) return false;
    FullscreenAd& ad = *_ad;
    // Showing the same ad again, say after a failed show, must not add the handlers twice, or each
    // event would be raised twice.
    if (!_adSubscribed) {
        ad.OnAdClicked.AddListener(this, [this] { HandleAdClicked(); });
        ad.OnAdShown.AddListener(this, [this] { HandleAdShown(); });
        ad.OnAdFailedToShow.AddListener(this, [this](std::string m) { HandleAdFailedToShow(m); });
        ad.OnAdImpression.AddListener(this, [this](const ImpressionData* d) { HandleImpression(d); });
        ad.OnAdDismissed.AddListener(this, [this] { HandleAdDismissed(); });
        SubscribeExtra(ad);
        _adSubscribed = true;
    }
    ad.Show();
    return true;
}

void FullscreenAdAdapter::RaiseFailedToLoad() {
    if (AdsManager* m = AdsManager::Instance.get()) m->OnFailedToLoad.Invoke();
}

void FullscreenAdAdapter::HandleAdFailedToLoad(const std::string& message) {
    DisplayMessage("HandleAdFailedToLoad event received with message: " + message);
    RaiseFailedToLoad();
}

void FullscreenAdAdapter::HandleAdClicked() {
    DisplayMessage("HandleAdClicked event received");
    if (_loader.kind() == AdKind::AppOpen) return;  // app-open clicks are only logged
    if (AdsManager* m = AdsManager::Instance.get()) m->OnClicked.Invoke();
}

void FullscreenAdAdapter::HandleAdShown() {
    DisplayMessage("HandleAdShown event received");
    if (AdsManager* m = AdsManager::Instance.get()) m->OnShow.Invoke(false);
}

void FullscreenAdAdapter::HandleAdDismissed() {
    DisplayMessage("HandleAdDismissed event received");
    // Dropped before OnDismissed goes out, so a listener that requests the next ad finds none
    // held.
    DropAd();
    if (AdsManager* m = AdsManager::Instance.get()) m->OnDismissed.Invoke();
}

void FullscreenAdAdapter::HandleImpression(const ImpressionData* data) {
    DisplayMessage("HandleImpression event received with data: " + (data && data->rawData ? *data->rawData : ""));
    if (AdsManager* m = AdsManager::Instance.get()) m->OnImpression.Invoke();
}

void FullscreenAdAdapter::HandleAdFailedToShow(const std::string& message) {
    DisplayMessage("HandleAdFailedToShow event received with message: " + message);
    if (AdsManager* m = AdsManager::Instance.get()) m->OnFailedToShow.Invoke();
}

}  // namespace brisko
