/*
 * Loads a rewarded ad, by default unit or by key, and shows it as soon as it arrives. The base
 * class handles loading and the common events, while SubscribeExtra adds the reward event, which
 * is passed on to AdsManager with its amount and type.
 */
#include "game/ads/YandexAdsRewardedAd.h"

#include "game/ads/AdUnits.h"
#include "game/ads/AdsManager.h"

namespace brisko {

YandexAdsRewardedAd::YandexAdsRewardedAd()
    : FullscreenAdAdapter(AdKind::Rewarded, AdUnits::rewarded),
      _adUnitIds{{"coins", AdUnits::rewardedCoins}, {"pesel", AdUnits::rewardedPesel}, {"life", AdUnits::rewardedLife}} {}

void YandexAdsRewardedAd::Fields(FieldVisitor& v) {
    v("_adUnitId", _adUnitId);
    v("message", message);
}

void YandexAdsRewardedAd::Awake() {
    PublishNewest(Instance, this);
    FullscreenAdAdapter::Awake();
}

void YandexAdsRewardedAd::OnDestroy() {
    FullscreenAdAdapter::OnDestroy();
    ClearIfSelf(Instance, this);
}

void YandexAdsRewardedAd::RequestRewardedAd() {
    DisplayMessage("RewardedAd is not ready yet");
    Load(_adUnitId);
    DisplayMessage("Rewarded Ad is requested");
}

void YandexAdsRewardedAd::RequestRewardedAd(const std::string& key) {
    DisplayMessage("RewardedAd is not ready yet");
    auto it = _adUnitIds.find(key);
    if (it == _adUnitIds.end()) {
        // No unit: nothing is loaded, and the failure lets the scheduler drop its overlay.
        Log::Error("YandexMobileAds: no rewarded unit for key \"{0}\"", key);
        // No load was started, so no loader callback will come to report this failure.
        RaiseFailedToLoad();
        return;
    }
    Load(it->second);
    DisplayMessage("Rewarded Ad is requested");
}

void YandexAdsRewardedAd::ShowRewardedAd() {
    if (!ShowLoaded()) {
        DisplayMessage("RewardedAd is not ready yet");
        return;
    }
    // Sent as soon as the show is requested; the base class sends OnShow(false) later, when the
    // network reports the ad shown.
    if (AdsManager* m = AdsManager::Instance.get()) m->OnShow.Invoke(true);
}

void YandexAdsRewardedAd::HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) {
    DisplayMessage("HandleAdLoaded event received");
    DropAd();
    _ad = std::move(ad);
    // Shown before completion is announced, so listeners get OnShow(true) ahead of OnLoadComplete.
    ShowRewardedAd();
    if (AdsManager* m = AdsManager::Instance.get()) m->OnLoadComplete.Invoke();
}

void YandexAdsRewardedAd::SubscribeExtra(FullscreenAd& ad) {
    ad.OnRewarded.AddListener(this, [this](Reward r) { HandleRewarded(r); });
}

void YandexAdsRewardedAd::HandleRewarded(const Reward& reward) {
    DisplayMessage(Format("HandleRewarded event received: amout = {0}, type = {1}", reward.amount, reward.type));
    // With the fake network, a fully watched coins unit arrives here as 50 and "Coin", before
    // OnDismissed.
    if (AdsManager* m = AdsManager::Instance.get()) m->OnReward.Invoke(reward.amount, reward.type);
}

}  // namespace brisko
