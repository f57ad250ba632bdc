// Rewarded advertisements: requested by unit key ("coins", "pesel", "life"), shown as soon
// as loaded; the reward goes out as the scheduler's OnReward(amount, type).
#pragma once

#include <map>

#include "game/ads/FullscreenAdAdapter.h"

namespace brisko {

class YandexAdsRewardedAd : public FullscreenAdAdapter {
public:
    static inline Ref<YandexAdsRewardedAd> Instance;

    YandexAdsRewardedAd();

    void RequestRewardedAd();
    void RequestRewardedAd(const std::string& key);
    void ShowRewardedAd();
    void HandleRewarded(const Reward& reward);

    const std::map<std::string, std::string>& adUnitIds() const { return _adUnitIds; }

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) override;
    void SubscribeExtra(FullscreenAd& ad) override;

private:
    std::map<std::string, std::string> _adUnitIds;
};

}  // namespace brisko
