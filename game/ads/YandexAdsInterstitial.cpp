/*
 * Requests an interstitial and shows it as soon as it has loaded, using the base class for
 * loading, subscribing and dropping.
 */
#include "game/ads/YandexAdsInterstitial.h"

#include "game/ads/AdUnits.h"
#include "game/ads/AdsManager.h"

namespace brisko {

YandexAdsInterstitial::YandexAdsInterstitial() : FullscreenAdAdapter(AdKind::Interstitial, AdUnits::interstitial) {}

void YandexAdsInterstitial::Fields(FieldVisitor& v) {
    v("_adUnitId", _adUnitId);
    v("message", message);
}

void YandexAdsInterstitial::Awake() {
    PublishNewest(Instance, this);
    FullscreenAdAdapter::Awake();
}

void YandexAdsInterstitial::OnDestroy() {
    FullscreenAdAdapter::OnDestroy();
    ClearIfSelf(Instance, this);
}

void YandexAdsInterstitial::RequestInterstitial() {
    Load(_adUnitId);
    DisplayMessage("Interstitial is requested");
}

void YandexAdsInterstitial::ShowInterstitial() {
    if (!ShowLoaded()) DisplayMessage("Interstitial is not ready yet");
}

void YandexAdsInterstitial::HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) {
    DisplayMessage("HandleAdLoaded event received");
    // Two requests can overlap, so an ad may already be held. DropAd also resets the subscribed
    // flag; without that the new ad would be shown with no handlers.
    DropAd();
    _ad = std::move(ad);
    // Load completion is announced before the show is requested.
    if (AdsManager* m = AdsManager::Instance.get()) m->OnLoadComplete.Invoke();
    ShowInterstitial();
}

}  // namespace brisko
