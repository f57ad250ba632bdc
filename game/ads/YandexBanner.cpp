/*
 * Holds at most one bottom banner: enabling the component shows it or requests it, disabling hides
 * it, and destruction releases it. A request replaces the old banner, connects its events to the
 * handlers here and only then starts loading. Of those handlers, the loaded one also shows the
 * banner.
 */
#include "game/ads/YandexBanner.h"

namespace brisko {

void YandexBanner::DisplayMessage(const std::string& message) { Log::Info("YandexMobileAds: {0}", message); }

void YandexBanner::Fields(FieldVisitor& v) {
    v("_adUnitId", _adUnitId);
    v("message", message);
}

void YandexBanner::OnEnable() {
    if (_banner)
        _banner->Show();
    else
        RequestBanner();
}

void YandexBanner::Update() { MobileAds::Tick(world()); }

void YandexBanner::OnDisable() {
    if (_banner) _banner->Hide();
}

void YandexBanner::OnDestroy() { DropBanner(); }

void YandexBanner::DropBanner() {
    // Nothing to release is a normal case: the first request and a component destroyed before it
    // had a banner both get here.
    if (!_banner) return;
    _banner->Destroy();
    _banner.reset();  // its events go with it
}

void YandexBanner::RequestBanner() {
    MobileAds::SetAgeRestrictedUser(true);
    DropBanner();
    // The cast drops a fraction of a pixel before the conversion to dp. The width is read once per
    // request, so hiding and showing again does not measure it anew.
    const int widthDp = ScreenUtils::ConvertPixelsToDp(static_cast<int>(ScreenUtils::safeAreaWidth));
    _banner = std::make_unique<Banner>(_adUnitId, BannerAdSize::StickySize(widthDp), AdPosition::BottomCenter);
    // Listeners are attached before LoadAd, so no result can arrive with nobody listening.
    _banner->OnAdLoaded.AddListener(this, [this] { HandleAdLoaded(); });
    _banner->OnAdFailedToLoad.AddListener(this, [this](std::string m) { HandleAdFailedToLoad(m); });
    _banner->OnReturnedToApplication.AddListener(this, [this] { HandleReturnedToApplication(); });
    _banner->OnLeftApplication.AddListener(this, [this] { HandleLeftApplication(); });
    _banner->OnAdClicked.AddListener(this, [this] { HandleAdClicked(); });
    _banner->OnImpression.AddListener(this, [this](const ImpressionData* d) { HandleImpression(d); });
    _banner->LoadAd(CreateAdRequest());
    DisplayMessage("Banner is requested");
}

void YandexBanner::HandleAdLoaded() {
    DisplayMessage("HandleAdLoaded event received");
    // Loaded while disabled: it shows on the next enable.
    if (_banner && isActiveAndEnabled()) _banner->Show();
}

void YandexBanner::HandleAdFailedToLoad(const std::string& message) {
    DisplayMessage("HandleAdFailedToLoad event received with message: " + message);
}

void YandexBanner::HandleReturnedToApplication() { DisplayMessage("HandleReturnedToApplication event received"); }
void YandexBanner::HandleLeftApplication() { DisplayMessage("HandleLeftApplication event received"); }
void YandexBanner::HandleAdClicked() { DisplayMessage("HandleAdClicked event received"); }

void YandexBanner::HandleImpression(const ImpressionData* data) {
    // The data and its rawData can each be absent; both cases log "null" instead of dereferencing
    // nothing.
    DisplayMessage("HandleImpression event received with data: " +
                   (data && data->rawData ? *data->rawData : std::string("null")));
}

}  // namespace brisko
