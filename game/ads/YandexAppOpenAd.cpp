/*
 * Requests an app-open ad when the component wakes and keeps it until the app comes back from the
 * background, instead of showing it on load. The base class supplies the loader handling and the
 * show. A failed load goes to this component's own event first and then to AdsManager.
 */
#include "game/ads/YandexAppOpenAd.h"

#include <exception>

#include "game/ads/AdUnits.h"
#include "game/ads/AdsManager.h"

namespace brisko {

YandexAppOpenAd::YandexAppOpenAd() : FullscreenAdAdapter(AdKind::AppOpen, AdUnits::appOpen) {}

void YandexAppOpenAd::Fields(FieldVisitor& v) {
    v("OnFailedToLoad", OnFailedToLoad);
    v("_adUnitId", _adUnitId);
    v("message", message);
}

void YandexAppOpenAd::Awake() {
    // Comes first so that the loader has its listeners before the request below.
    FullscreenAdAdapter::Awake();
    _appState = AppStateObserver::OnAppStateChanged().AddListener(this, [this](bool bg) { OnAppStateChanged(bg); });
    RequestAppOpenAd();
}

void YandexAppOpenAd::OnDestroy() {
    // The event is static and outlives this component, so the listener has to go.
    AppStateObserver::OnAppStateChanged().RemoveListener(_appState);
    FullscreenAdAdapter::OnDestroy();
}

void YandexAppOpenAd::RequestAppOpenAd() {
    MobileAds::SetAgeRestrictedUser(true);
    DropAd();
    _loader.LoadAd(CreateAdRequestConfiguration(_adUnitId));
    DisplayMessage("AppOpenAd is requested");
}

void YandexAppOpenAd::ShowAppOpenAd() {
    if (!ShowLoaded()) DisplayMessage("AppOpenAd is not ready yet");
}

void YandexAppOpenAd::OnAppStateChanged(bool isInBackground) {
    if (_ad && !isInBackground) ShowAppOpenAd();
}

void YandexAppOpenAd::HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) {
    DisplayMessage("HandleAdLoaded event received");
    DropAd();
    _ad = std::move(ad);
    if (AdsManager* m = AdsManager::Instance.get()) m->OnLoadComplete.Invoke();
}

void YandexAppOpenAd::RaiseFailedToLoad() {
    // A failing listener must not take the app's start-up down with it.
    try {
        // An exception let through here would travel up through the network's Advance into the
        // frame's Update.
        OnFailedToLoad.Invoke();
        FullscreenAdAdapter::RaiseFailedToLoad();
    } catch (const std::exception& e) {
        Log::Warning("YandexMobileAds: a failed-to-load listener failed: {0}", e.what());
    } catch (...) {
        Log::Warning("YandexMobileAds: a failed-to-load listener failed");
    }
}

}  // namespace brisko
