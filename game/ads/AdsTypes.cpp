/*
 * Enters the advertising components in the shared ComponentRegistry under text names, together
 * with the methods that can be called by name. Entries without a Method call offer the type alone.
 * The registration is one chain per type, and the order of the chains carries no dependency
 * between them.
 */
#include "game/ads/AdsTypes.h"

#include "engine/core/Registry.h"
#include "game/ads/AdsButtonView.h"
#include "game/ads/AdsManager.h"
#include "game/ads/AdStandIn.h"
#include "game/ads/AuthorizeScreen.h"
#include "game/ads/AdsScreen.h"
#include "game/ads/YandexAdsInterstitial.h"
#include "game/ads/YandexAdsRewardedAd.h"
#include "game/ads/YandexAppOpenAd.h"
#include "game/ads/YandexBanner.h"

namespace brisko {

void RegisterAdsTypes() {
    auto& r = ComponentRegistry::Get();
    // ShowRewardedAd is overloaded, so a cast picks each version by its signature. Both go in
    // under the same name and differ only in taking a string or nothing.
    r.Register<AdsManager>("AdsManager")
        .Method("ShowRewardedAd", static_cast<void (AdsManager::*)()>(&AdsManager::ShowRewardedAd))
        .Method("ShowRewardedAd", static_cast<void (AdsManager::*)(const std::string&)>(&AdsManager::ShowRewardedAd))
        .Method("ShowFullscreen", &AdsManager::ShowFullscreen)
        .Method("ShowFullscreenButton", &AdsManager::ShowFullscreenButton)
        .Method("AdsWasShowed", &AdsManager::AdsWasShowed)
        .Method("GetReward", &AdsManager::GetReward)
        .Method("SetIsPaused", &AdsManager::SetIsPaused);
    r.Register<AdsScreen>("AdsScreen");
    r.Register<AdStandIn>("AdStandIn").Method("Close", &AdStandIn::Close);
    // Method names are plain strings that the compiler does not compare with the C++ names.
    // Renaming a method leaves its string as it was, and the spelling "AuthorizeSuxess" has to
    // stay the same wherever it is looked up.
    r.Register<AuthorizeScreen>("AuthorizeScreen")
        .Method("Authorize", &AuthorizeScreen::Authorize)
        .Method("AuthorizeSuxess", &AuthorizeScreen::AuthorizeSuxess)
        .Method("AuthorizeReject", &AuthorizeScreen::AuthorizeReject);
    r.Register<AdsCountdownSteps>("AdsCountdownSteps");
    r.Register<AdsButtonView>("AdsButtonView");
    r.Register<YandexAdsInterstitial>("YandexAdsInterstitial")
        .Method("RequestInterstitial", &YandexAdsInterstitial::RequestInterstitial)
        .Method("ShowInterstitial", &YandexAdsInterstitial::ShowInterstitial);
    // As with AdsManager, the request exists with and without a key, while ShowRewardedAd has a
    // single form here and needs no cast.
    r.Register<YandexAdsRewardedAd>("YandexAdsRewardedAd")
        .Method("RequestRewardedAd", static_cast<void (YandexAdsRewardedAd::*)()>(&YandexAdsRewardedAd::RequestRewardedAd))
        .Method("RequestRewardedAd",
                static_cast<void (YandexAdsRewardedAd::*)(const std::string&)>(&YandexAdsRewardedAd::RequestRewardedAd))
        .Method("ShowRewardedAd", &YandexAdsRewardedAd::ShowRewardedAd);
    r.Register<YandexAppOpenAd>("YandexAppOpenAd")
        .Method("RequestAppOpenAd", &YandexAppOpenAd::RequestAppOpenAd)
        .Method("ShowAppOpenAd", &YandexAppOpenAd::ShowAppOpenAd);
    r.Register<YandexBanner>("YandexBanner");
    r.Register<MyTargetBanner>("MyTargetBanner");
    r.Register<MyTargetReward>("MyTargetReward");
    r.Register<YGAuth>("YGAuth");
}

}  // namespace brisko
