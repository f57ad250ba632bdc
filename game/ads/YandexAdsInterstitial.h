// Interstitials: requested by the scheduler's checkpoint offer, shown as soon as loaded.
#pragma once

#include "game/ads/FullscreenAdAdapter.h"

namespace brisko {

class YandexAdsInterstitial : public FullscreenAdAdapter {
public:
    static inline Ref<YandexAdsInterstitial> Instance;

    YandexAdsInterstitial();

    void RequestInterstitial();
    void ShowInterstitial();

    void Fields(FieldVisitor& v) override;

protected:
    void Awake() override;
    void OnDestroy() override;
    void HandleAdLoaded(std::shared_ptr<FullscreenAd> ad) override;
};

}  // namespace brisko
